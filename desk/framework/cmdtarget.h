#pragma once
// Command routing by resource id. Every object that may handle a menu, toolbar or tray command
// is a CCmdTarget with its own table of handlers; a frame asks its targets in turn (active view,
// its document, the frame, the application) until one handles the command. The same routing
// runs the update pass: before a menu opens, and when the client is idle, every command's
// CCmdUI is routed and the handler's update sets whether it is enabled and checked; a command
// nobody handles is disabled.

#include <functional>
#include <map>
#include <string>

class CCmdUI {
public:
    explicit CCmdUI(unsigned id) : m_nID(id) {}

    void Enable(bool on = true) {
        m_enabled = on;
        m_enableChanged = true;
    }
    void SetCheck(int check = 1) { m_checked = check != 0; }
    void SetText(const std::string& text) { m_text = text; }

    unsigned m_nID;
    bool m_enabled = true;
    bool m_enableChanged = false;
    bool m_checked = false;
    std::string m_text;  // empty: keep the resource text
};

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;

    // Runs the command (ui null) or its update (ui given); true when this target, or one it
    // routes to, handled it.
    virtual bool OnCmdMsg(unsigned id, CCmdUI* ui);

    // Routes a command through a chain of targets (nulls skipped); the first that handles it
    // wins. An update nobody handles leaves the command disabled.
    static bool RouteCmdMsg(std::initializer_list<CCmdTarget*> chain, unsigned id, CCmdUI* ui);

protected:
    using Handler = std::function<void(unsigned id)>;
    using UpdateHandler = std::function<void(CCmdUI& ui)>;

    // A command with a handler and no update handler is enabled.
    void onCommand(unsigned id, std::function<void()> handler);
    void onCommandRange(unsigned first, unsigned last, Handler handler);
    void onUpdate(unsigned id, UpdateHandler handler);
    void onUpdateRange(unsigned first, unsigned last, UpdateHandler handler);

    // Only this target's own table.
    bool dispatchOwn(unsigned id, CCmdUI* ui);

private:
    struct Range {
        unsigned last;
        Handler handler;
        UpdateHandler update;
    };
    // Keyed by the first id of each range; single ids are ranges of one.
    std::map<unsigned, Range> m_commands;
    std::map<unsigned, Range> m_updates;
};
