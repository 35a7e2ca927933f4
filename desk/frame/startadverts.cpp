/*
 * Chooses what the start shows and gives the page look-ups to runOffUiThread: the first callable
 * blocks on the network, the second takes its result and builds the widgets. The callables capture
 * their strings by value because the look-up may outlast the function that began it. An empty
 * optional means no page, which leads to the picture splash or to done with null.
 */
#include "desk/frame/startadverts.h"

#include <QMainWindow>
#include <QToolBar>

#include <optional>
#include <string>

#include "desk/frame/advertwindows.h"
#include "desk/frame/splashwnd.h"
#include "desk/frame/urlprobe.h"
#include "desk/libraries/faxfactories.h"
#include "iconfigfactory.h"
#include "ifaxoptionconfig.h"

void showStartSplash(QMainWindow* frame) {
    IConfigFactory* config = GetConfigFactory();
    IFaxOptionConfig* opts = config ? config->getOptionConfig() : nullptr;
    if (opts && opts->getDisableSplash())
        return;
    const std::string base = advertAddresses().base;
    if (base.empty()) {
        CSplashWnd::showSplash(frame);
        return;
    }
    // The picture splash stands in when the advert page cannot be shown.
    const std::string address = advertPageAddress(base, drawAdvertPage());
    // The page number is drawn once, before the look-up, so the address probed is also the one the
    // dialog gets.
    runOffUiThread(
        frame, [base, address] { return findAdvertPage(base, address); },
        [frame, address](const std::optional<std::string>& html) {
            if (!html) {
                CSplashWnd::showSplash(frame);
                return;
            }
            auto* advert = new CSplash_AD_Dlg(QString::fromStdString(address));
            advert->run(QString::fromStdString(*html));
        });
}

void startAdvertBar(QMainWindow* frame, std::function<void(CADToolbarDlg* page)> done) {
    const std::string address = advertAddresses().barPage;
    // done is not called on this path, so a caller must not wait for it.
    if (address.empty())
        return;
    runOffUiThread(
        frame, [address] { return findAdvertBarPage(address); },
        [frame, address, done](const std::optional<std::string>& html) {
            if (!html) {
                // Calling an empty std::function would throw.
                if (done)
                    done(nullptr);
                return;
            }
            auto* bar = new QToolBar("AD", frame);
            bar->setObjectName("AD");
            bar->setContextMenuPolicy(Qt::PreventContextMenu);
            bar->setAllowedAreas(Qt::TopToolBarArea);
            auto* page = new CADToolbarDlg(bar);
            page->setFixedSize(600, 60);
            bar->addWidget(page);
            // Docked to the right of the standard bar.
            frame->addToolBar(Qt::TopToolBarArea, bar);
            // done runs before showPage, so the caller knows the page before its content is handed
            // over.
            if (done)
                done(page);
            page->showPage(QString::fromStdString(address), QString::fromStdString(*html));
        });
}
