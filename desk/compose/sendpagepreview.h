#pragma once
// The send sheet's preview page: the merged fax as it will be sent, one page at a time, with
// paging, turning, zoom and four fit modes. It shows a copy of the merged fax, so that the fax
// itself stays free for sending and stamping. Becoming active asks the sheet for a preview,
// which prints and merges first when needed.

#include "desk/compose/sendsheet.h"

class CFaxRasterG;
class CPreviewArea;
class QLabel;

class CFaxSendPagePreview : public CSendSheetPage {
    Q_OBJECT
public:
    explicit CFaxSendPagePreview(CFaxSendSheet& sheet);

    void onInitDialog() override;
    void onSetActive() override;
    // Loads a copy of the merged fax when the pages changed, were stamped or nothing is shown
    // yet; otherwise draws the loaded one again.
    void loadPreview(const QString& path) override;

    CPreviewArea* imageWindow() const { return m_image; }
    bool loaded() const { return m_loaded; }

private:
    // The image window's raster once a fax is loaded in it; null before.
    CFaxRasterG* loadedRaster() const;
    void showPageLabel();
    void onFit(int index);

    CFaxSendSheet& m_sheet;
    CPreviewArea* m_image = nullptr;
    QLabel* m_label = nullptr;
    bool m_loaded = false;
};
