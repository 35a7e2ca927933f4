#pragma once
// What the page model asks of the view that shows a page: coordinate conversion between the
// view's client area and page-image pixels, and the view's window. The view hands itself over as
// this interface; nobody deletes it through it.

#include "desk/viewer/pages/pagegeometry.h"

class CWnd;
class CxImage;

class IFaxView {
public:
    // Converts `point` in place, from client coordinates to pixels of `image` and back.
    virtual void clientToImage(CxImage* image, CPoint& point) = 0;
    virtual void clientToLogical(CPoint& point) = 0;
    virtual void imageToClient(CxImage* image, CPoint& point) = 0;
    virtual int getScreenDpiX() = 0;
    virtual int getScreenDpiY() = 0;
    virtual void getTotalSize(CSize& size) = 0;
    virtual CWnd* getWnd() = 0;
    virtual void getClientRect(CRect& rect) = 0;

protected:
    ~IFaxView() = default;
};
