/*
 * Defines each thread's master selector list pointer, which starts out null.
 */
#include "core/MasterSelectors.h"

thread_local CLXRefArray<CSelector>* g_pMasterSelectorArray = nullptr;
