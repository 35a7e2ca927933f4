#pragma once
// The section kept for the client's view layouts ("ui"); the client keeps the layouts in files
// of its own.

#include "common/xmlnode.h"

class CFaxShellConfig {
public:
    explicit CFaxShellConfig(CXmlNodePtr element) : m_element(std::move(element)) {}
    virtual ~CFaxShellConfig() = default;

private:
    CXmlNodePtr m_element;
};
