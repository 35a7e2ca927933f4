#pragma once
// The send-and-receive job: walks the server nodes on a pool thread, runs each node's refresh
// step, reports progress and results through the shell and hands the statistics to the local
// store.

#include <cstdint>

#include "host/link/thpool.h"

class CServerFactory;
class IFaxRuleConfigVector;
class IFaxShell;

// What one run did; the nodes add to it.
struct CRefreshStats {
    std::int32_t received = 0;
    std::int32_t sent = 0;
    std::int32_t checked = 0;
    std::int32_t sentOk = 0;
    std::int32_t sentFailed = 0;
    std::int32_t archive = 0;
    std::int32_t forwards = 0;
    std::int32_t ownSent = 0;
};

class CThTargetSuper : public CThTarget {
public:
    // Request flags.
    static constexpr unsigned NODE_SELECTOR = 0xFFF;  // 0 every node, n the n-th (from 1)
    static constexpr unsigned READ_STATUS = 0x1000;
    static constexpr unsigned SEND = 0x2000;
    static constexpr unsigned RECEIVE = 0x4000;
    static constexpr unsigned ARCHIVE = 0x8000;
    static constexpr unsigned ARCHIVE_DELETE = 0x10000;
    static constexpr unsigned FORWARDS = 0x20000;
    static constexpr unsigned ONLY_OWN = 0x40000;
    static constexpr unsigned OWN_SENT = 0x80000;
    static constexpr unsigned DELETE_AFTER_COPY = 0x100000;

    static constexpr int PROGRESS_PER_NODE = 50;
    static constexpr int LOCAL_OUTBOX_WARNING = 50;

    // All borrowed; the root outlives the job (its pool waits for it). rules may be null.
    CThTargetSuper(IFaxShell* shell, CServerFactory* root, unsigned flags,
                   IFaxRuleConfigVector* rules);

    void run() override;

private:
    IFaxShell* m_shell;
    CServerFactory* m_root;
    unsigned m_flags;
    IFaxRuleConfigVector* m_rules;
};
