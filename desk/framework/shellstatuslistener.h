#pragma once
// Selection changes of the client's folder trees and lists, told to the main document.

#include "desk/framework/docview.h"

class IFaxShellStatusListener {
public:
    // The object is the selected folder or record; force repeats an unchanged selection.
    virtual void onSelectionChanged(CView* sender, const HintObject& object, bool force) = 0;

protected:
    ~IFaxShellStatusListener() = default;
};
