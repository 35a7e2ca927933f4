#pragma once
// One fax, send job, flow job or listed file of a folder. A record is deleted through this
// interface by whoever owns it.
//
// Only the first slots are declared here; the record model completes the interface after
// them without changing their order.

#include <string>

class IFaxFile {
public:
    virtual ~IFaxFile() = default;
    // Owner (login) of the record on its server.
    virtual std::string getOwner() = 0;
};
