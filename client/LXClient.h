// The stand-in for the client logging library: it opens the IPC buffer that the message
// server has set up and appends messages to it, following docs/ipc.md. One object may be
// used by several threads at once.
#pragma once

#include "client/HandOff.h"
#include "client/RecordWriter.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CEventBase;
class CMutexObject;

class CLXClient {
public:
    struct OPTIONS {
        USHORT usFormat = 2;       // 1 or 2
        USHORT usEncryption = 0;   // ENCRYPTION_TYPE_NONE or ENCRYPTION_TYPE_4BYTE (17)
        DWORD dwTimeout = 5000;    // ms to wait for the mutex, and for room in a full buffer
        std::u16string strProcess; // the process name of the records; empty: the program's file name
        std::u16string strModule;  // the module name; empty: the process name
    };

    CLXClient() = default;
    CLXClient(const CLXClient&) = delete;
    CLXClient& operator=(const CLXClient&) = delete;
    ~CLXClient() { Close(); }

    // Opens the buffer named by the registry of the current sandbox root (LEXVAN_ROOT) and the
    // buffer's named objects. FALSE, with ErrorText(), when the server has set up no buffer or
    // it cannot be opened, or when the server names its objects the other way ("Global\" or
    // not): no other process has this process's mutex open, but one has the other name's.
    bool Open(const OPTIONS& options);
    // Appends the messages in their order, each batch under one taking of the mutex, waiting
    // up to the timeout for room while the buffer is full. Returns how many were logged; the
    // others were lost (and counted in the buffer's header where the buffer allows), and
    // ErrorText() says why (the last trouble of the call) and how many of the call's messages
    // were lost: "the IPC buffer stayed full: 958 messages lost". A call can be stored in part:
    // its first messages stored, those after a trouble that lasted lost; a message too long
    // for the buffer is lost alone and the call goes on.
    size_t Log(const LXMESSAGE* pMsgs, size_t cMsgs);
    bool Log(const LXMESSAGE& msg) { return Log(&msg, 1) == 1; }
    // Writes the counts of troubles not yet written (one try at the mutex) and closes.
    void Close();

    const std::string& ErrorText() const { return m_strError; }

private:
    using Clock = std::chrono::steady_clock;

    // Losses kept until the header can be written.
    struct PENDING {
        ULONG ulCount = 0;
        DWORDLONG dwlFirst = 0;
        DWORDLONG dwlLast = 0;
        SHORT sFirstBias = 0;
        SHORT sLastBias = 0;
        void Add(ULONG ulMore);
    };
    enum class EStore { kAllStored, kNoRoom, kGaveUp, kDamaged, kFault };
    struct STORED {
        size_t cStored = 0;  // records copied
        size_t cSkipped = 0; // records that can never fit, counted as over-runs
        bool bLow = false;   // short of space: signal the low-memory event
        EStore eStore = EStore::kAllStored;
        size_t cServed = 0;  // records of waiting writers stored behind these
    };

    bool OpenObjects();
    // Stores the records of the chunk; FALSE when the rest of the call is lost.
    bool LogChunk(size_t cRecords, size_t cLeftInCall, size_t* pcStored);
    STORED StoreUnderMutex(size_t iFirst, size_t cRecords, bool bLastTry, size_t cLeftInCall);
    // The mutex taken without waiting.
    bool TryTakeMutex();
    // Copies cb bytes to the used bytes and adds them to the header's used bytes and checksum;
    // FALSE when the copy faulted (counted; the view is unmapped).
    bool AppendToView(BYTE* pbHeader, const BYTE* pb, size_t cb);
    // Appends the records of the writers waiting in the hand-off file behind the own, as many
    // as fit; the count, with *pbShort when one did not fit whole. aiSlots and acStored get
    // the slots taken (*pcSlots) and what was stored of each, for FinishServing.
    size_t ServeWaiting(BYTE* pbHeader, std::uint32_t* aiSlots, size_t* acStored, size_t* pcSlots, bool* pbShort);
    // Writes the header back into the view where it differs from pbRead, the header as read.
    bool WriteChangedHeader(const BYTE* pbHeader, const BYTE* pbRead);
    // Copies the writer's part of the header into pbHeader, mapping the file again first when
    // its size changed. FALSE when there is no header to read (no view: the file is too
    // short or cannot be mapped; or, with *pbFault TRUE, the copy faulted, which is counted
    // as an access violation).
    bool ReadHeaderOfFile(BYTE* pbHeader, bool* pbFault);
    bool MapFileOfSize(DWORD cbFile);
    void WritePending(BYTE* pbHeader);
    void Unmap();
    void Fail(std::string strText);

    std::mutex m_mtx;
    OPTIONS m_options;
    std::unique_ptr<CRecordWriter> m_pWriter;
    std::string m_strPath;
    HANDLE m_hFile = nullptr;
    HANDLE m_hMapping = nullptr;
    BYTE* m_pbView = nullptr;
    DWORD m_cbView = 0;
    HANDLE m_hMutex = nullptr;
    std::shared_ptr<CMutexObject> m_pMutex; // the object of m_hMutex
    HANDLE m_hevtNewMsgs = nullptr;
    HANDLE m_hevtLowMem = nullptr;
    std::shared_ptr<CEventBase> m_pevtNewMsgs; // the objects of the two, set after each store
    std::shared_ptr<CEventBase> m_pevtLowMem;

    CHandOff m_handOff;               // records handed to the mutex's holder, and theirs to us
    std::vector<BYTE> m_abChunk;      // records built, not yet stored
    std::vector<size_t> m_acbEnds;    // where each record of the chunk ends
    PENDING m_semFailures;
    DWORD m_dwSemError = 0;
    PENDING m_accessViolations;
    std::string m_strError;
};
