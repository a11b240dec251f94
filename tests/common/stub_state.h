// Test support: puts the stub's global record back to its load-time state.
#ifndef TRNX_TESTS_COMMON_STUB_STATE_H
#define TRNX_TESTS_COMMON_STUB_STATE_H

#include "record/stub_record.h"

#include <cstring>

// The record as the image loads it, captured before any test changes it.
inline const StubRecord &InitialStubRecord() {
    static const StubRecord initial = gStubRecord;
    return initial;
}
inline const bool kInitialStubRecordCaptured = (InitialStubRecord(), true);

inline void ResetStubRecord() {
    std::memcpy(&gStubRecord, &InitialStubRecord(), sizeof gStubRecord);
    // The class-name pointer refers into the record itself.
    gPriv.pszClassName = gPriv.szClassName;
}

#endif
