#include "viewer/MessageRowMap.h"

void CMessageRowMap::Rebuild(const CLXRefArray<CLogMsg>&) {}
void CMessageRowMap::Append(const CLogMsg*, ULONG) {}
void CMessageRowMap::Insert(const std::vector<ULONG>&, const std::vector<const CLogMsg*>&) {}
ULONG CMessageRowMap::Find(const CLXRefArray<CLogMsg>& raplm, const CLogMsg* plm) { return raplm.Find(plm); }
