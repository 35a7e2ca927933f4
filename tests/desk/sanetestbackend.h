#pragma once
// What the scanning tests share: SANE's test backend as the only backend, the tools they compare
// with, modal dialogs answered by the test, and the threads of the process.

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "desk/controls/scanning.h"

namespace sanetest {

namespace fs = std::filesystem;

// The configuration SANE reads: only its test backend, whose two devices are "test:0" and
// "test:1", with the backend's own defaults (a value left out would be taken as 0). SANE keeps
// the folder it found first for the life of the process, so there is one for all tests.
inline const std::string& configDir() {
    // Kept past the static destructors for the removal at exit.
    static const std::string* dir = new std::string([] {
        std::string path = (fs::temp_directory_path() / "faxdesk-sane-XXXXXX").string();
        if (!mkdtemp(path.data()))
            return std::string();
        std::ofstream(fs::path(path) / "dll.conf") << "test\n";
        std::ofstream(fs::path(path) / "test.conf")
            << "number_of_devices 2\nmode Gray\ndepth 8\nhand-scanner false\n"
               "three-pass false\nthree-pass-order RGB\nresolution_min 1.0\n"
               "resolution_max 1200.0\nresolution_quant 1.0\nresolution 50.0\n"
               "test-picture \"Solid black\"\ninvert-endianess false\nread-limit false\n"
               "read-limit-size 1\nread-delay false\nread-delay-duration 1000\n"
               "read-status-code \"Default\"\nfuzzy-parameters false\nppl-loss 0\n"
               "non-blocking false\nselect-fd false\nenable-test-options false\n"
               "geometry_min 0.0\ngeometry_max 200.0\ngeometry_quant 1.0\ntl_x 0.0\n"
               "tl_y 0.0\nbr_x 80.0\nbr_y 100.0\n";
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(configDir(), ec);
        });
        return path;
    }());
    return *dir;
}

// SANE_CONFIG_DIR names the folder above; false when it could not be made. One source stays
// for the life of the process, so that SANE, once started, keeps its backend loaded: the leak
// checker can then tell the backend's own leaks (lsan.supp) from ours.
inline bool useTestBackend() {
    if (configDir().empty())
        return false;
    setenv("SANE_CONFIG_DIR", configDir().c_str(), 1);
    static CSaneSource* const keeper = new CSaneSource(qApp, {});
    (void)keeper;
    return true;
}

// Why the scanning tests cannot run here; empty when they can.
inline std::string missingTools() {
    return std::system("command -v scanimage >/dev/null 2>&1") == 0
               ? std::string()
               : std::string("scanimage (sane-utils) is not installed");
}

// Runs `act` on the next modal dialog once it shows (given up after ten seconds).
inline void onModal(std::function<void(QDialog*)> act) {
    auto* timer = new QTimer(qApp);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act), tries] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog && ++*tries < 1000)
            return;
        timer->stop();
        timer->deleteLater();
        if (dialog)
            act(dialog);
    });
    timer->start(10);
}

// The threads of the process that carry no name of their own (Qt names its own, its pool's
// too): the main thread and the plain threads started beside it, a scan's among them.
inline int threadCount() {
    auto name = [](const fs::path& comm) {
        std::string text;
        std::getline(std::ifstream(comm), text);
        return text;
    };
    const std::string main = name("/proc/self/comm");
    int n = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task"))
        if (name(task.path() / "comm") == main)
            ++n;
    return n;
}

}  // namespace sanetest
