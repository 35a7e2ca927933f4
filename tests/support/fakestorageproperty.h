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

    int getUnreadMark() override { return unread; }
    std::string getMemo() override { return memo; }
    std::string getStoredName() override { return storedName; }
    std::string getIdentityText() override { return identityText; }
    std::string getRecordText() override { return recordText; }
    std::string getForwardText() override { return forwardText; }
};
