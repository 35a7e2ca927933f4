#pragma once
// An outside user window that takes the place of the administration window: a module loaded by
// full path from the install's lib/ folder (never from the working directory), with the C
// exports ShowUserFrame and CloseUserFrame. The module reaches the appliance through IUserOuter.

#include <cstdint>
#include <string>

#include "ifaxuser.h"

class IFaxFolder;

// Handed to the module; the order of the operations is the module's contract.
class IUserOuter {
public:
    virtual void showLastError() = 0;
    virtual int deleteUser(IFaxFolder* server, IFaxUser::USER_DATA* user) = 0;
    virtual int modifyUser(IFaxFolder* server, IFaxUser::USER_DATA* user) = 0;
    virtual int addUser(IFaxFolder* server, IFaxUser::USER_DATA* user) = 0;

protected:
    ~IUserOuter() = default;
};

extern "C" {
using ShowUserFrameFn = void (*)(std::intptr_t context, IUserOuter* outer);
using CloseUserFrameFn = void (*)();
}

class CUserOuterOne : public IUserOuter {
public:
    // Loads the module; the context is the server node's address. A missing module or export
    // is written to the standard output and leaves showing and closing without effect.
    explicit CUserOuterOne(std::intptr_t context, const std::string& path = modulePath());
    virtual ~CUserOuterOne();
    CUserOuterOne(const CUserOuterOne&) = delete;
    CUserOuterOne& operator=(const CUserOuterOne&) = delete;

    void showUserFrame();
    bool loaded() const { return m_module != nullptr; }

    void showLastError() override;
    int deleteUser(IFaxFolder* server, IFaxUser::USER_DATA* user) override;
    int modifyUser(IFaxFolder* server, IFaxUser::USER_DATA* user) override;
    int addUser(IFaxFolder* server, IFaxUser::USER_DATA* user) override;

    // "<install root>lib/libFaxLodgeSuite.so".
    static std::string modulePath();

private:
    void* m_module = nullptr;
    ShowUserFrameFn m_show = nullptr;
    CloseUserFrameFn m_close = nullptr;
    std::intptr_t m_context;
};
