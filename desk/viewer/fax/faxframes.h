#pragma once
// The page windows a fax is shown in; they differ only in the bars their feature mask builds.
// Preview: the View bar alone (the main window's preview pane). Stamp viewer: run modally, no
// print, no Save As. Editor: the Fax bar, Save only when the document allows it. Scanning: Save
// and Save As.

#include "desk/viewer/views/tiffframe.h"

class CTIFFPreviewFrame : public CTIFFFrame {
    Q_OBJECT
public:
    explicit CTIFFPreviewFrame(QWidget* parent = nullptr);
    static constexpr int kFeatures = 12;
};

class CTIFFStampFrame : public CTIFFFrame {
    Q_OBJECT
public:
    explicit CTIFFStampFrame(QWidget* parent = nullptr);
    static constexpr int kFeatures = 1439;

protected:
    // The modal run that shows the window ends with it.
    void closeEvent(QCloseEvent* event) override;
};

class CTIFFEditFrame : public CTIFFFrame {
    Q_OBJECT
public:
    explicit CTIFFEditFrame(QWidget* parent = nullptr);
    static constexpr int kFeatures = 4575;
};

class CTIFFScanFrame : public CTIFFFrame {
    Q_OBJECT
public:
    explicit CTIFFScanFrame(QWidget* parent = nullptr);
    static constexpr int kFeatures = 5535;
};
