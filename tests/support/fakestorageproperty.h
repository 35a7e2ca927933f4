#pragma once
// A locally kept record as the local store hands it to the record factories: plain fields the
// test fills in.

#include <string>

#include "ifaxfile.h"

class FakeStorageProperty : public IFaxFile::IStorageProperty {
public:
    int unread = 0;
    std::string memo;
    std::string storedName;
    std::string identityText;
    std::string recordText;
    std::string forwardText;

    bool isUnread() override { return unread != 0; }
    std::string getRecvExtra() override { return memo; }
    std::string getName() override { return storedName; }
    std::string getServerText() override { return identityText; }
    std::string getLine() override { return recordText; }
    std::string getRecvNote() override { return forwardText; }
};
