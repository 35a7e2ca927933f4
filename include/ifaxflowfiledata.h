#pragma once
// Data of an internal forward (flow job). Declared here only as far as the callback
// interfaces need it; the record model completes it.

class IFaxFlowFileData {
public:
    // The receiver of an internal forward.
    struct DEST_DATA;
};
