/*
 * Converts between Qt's document tree and the RTF model, block by block and fragment by fragment,
 * and finds the single point size of a selection. draftToRtf and draftFromRtf are mirror images:
 * one passes formats through toModel and alignOf, the other through fromModel and alignmentOf, so
 * a property added to one direction needs its counterpart in the other. Inside a paragraph the
 * model holds a soft line break as '\n' where Qt holds U+2028. No state is kept between calls.
 */
#include "desk/compose/draftrichtext.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <cmath>

#include "platform/resourcechain.h"
#include "resources/stringids.h"

namespace {

constexpr double kDefaultPoints = 10.0;

QString draftFace(const QTextCharFormat& format) {
    const QStringList families = format.fontFamilies().toStringList();
    return families.isEmpty() ? QString() : families.first();
}

// A format without a point size counts as kDefaultPoints. Sizes are rounded to whole half points:
// 10.5 points becomes 21, and fromModel's 21 / 2.0 gives 10.5 back.
fax::rtf::CharFormat toModel(const QTextCharFormat& format) {
    fax::rtf::CharFormat f;
    const QString face = draftFace(format);
    f.face = face.toStdString();
    // The charset follows from the face name alone: a pure ASCII name such as Arial gets 0, a name
    // with even one character above U+007F gets kGbkCharset.
    bool ascii = true;
    for (QChar c : face)
        ascii = ascii && c.unicode() < 0x80;
    f.charset = ascii ? 0 : fax::rtf::kGbkCharset;
    const double points = format.fontPointSize() > 0 ? format.fontPointSize() : kDefaultPoints;
    f.halfPoints = static_cast<int>(std::lround(points * 2));
    f.bold = format.fontWeight() >= QFont::Bold;
    f.italic = format.fontItalic();
    f.underline = format.fontUnderline();
    f.strikeOut = format.fontStrikeOut();
    // No brush means the automatic colour, so f.color stays empty. The mask drops the alpha byte,
    // which fromModel puts back as 0xFF.
    if (format.foreground().style() != Qt::NoBrush)
        f.color = format.foreground().color().rgb() & 0xFFFFFF;
    return f;
}

QTextCharFormat fromModel(const fax::rtf::CharFormat& f) {
    QTextCharFormat format;
    if (!f.face.empty())
        format.setFontFamilies({QString::fromStdString(f.face)});
    format.setFontPointSize(f.halfPoints / 2.0);
    format.setFontWeight(f.bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(f.italic);
    format.setFontUnderline(f.underline);
    format.setFontStrikeOut(f.strikeOut);
    if (f.color)
        format.setForeground(QColor(QRgb(0xFF000000u | *f.color)));
    return format;
}

fax::rtf::Align alignOf(Qt::Alignment a) {
    if (a & Qt::AlignHCenter)
        return fax::rtf::Align::Center;
    if (a & Qt::AlignRight)
        return fax::rtf::Align::Right;
    if (a & Qt::AlignJustify)
        return fax::rtf::Align::Justify;
    return fax::rtf::Align::Left;
}

Qt::Alignment alignmentOf(fax::rtf::Align a) {
    switch (a) {
        case fax::rtf::Align::Center:
            return Qt::AlignHCenter;
        case fax::rtf::Align::Right:
            return Qt::AlignRight;
        case fax::rtf::Align::Justify:
            return Qt::AlignJustify;
        case fax::rtf::Align::Left:
            break;
    }
    return Qt::AlignLeft;
}

}  // namespace

QTextCharFormat draftDefaultCharFormat() {
    QTextCharFormat format;
    format.setFontFamilies(
        {QString::fromStdString(fax::platform::loadString(fax::strid::TEXT_TOOL_FONT))});
    format.setFontPointSize(kDefaultPoints);
    format.setFontWeight(QFont::Normal);
    format.setFontItalic(false);
    format.setFontUnderline(false);
    format.setFontStrikeOut(false);
    // With the colour property removed rather than set to black, toModel finds no brush and stores
    // the automatic colour.
    format.clearForeground();
    return format;
}

fax::rtf::Document draftToRtf(const QTextDocument& text) {
    fax::rtf::Document model;
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        fax::rtf::Paragraph para;
        para.align = alignOf(block.blockFormat().alignment());
        para.bullet = block.textList() != nullptr;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            QString piece = fragment.text();
            piece.replace(QChar::LineSeparator, QLatin1Char('\n'));
            // Qt marks an embedded object with this character. The model has no objects, so a
            // fragment holding nothing else leaves no run.
            piece.remove(QChar::ObjectReplacementCharacter);
            if (piece.isEmpty())
                continue;
            fax::rtf::Run run{piece.toStdString(), toModel(fragment.charFormat())};
            // Qt may split text over properties the model does not hold; pieces whose model
            // formats are equal are joined again here.
            if (!para.runs.empty() && para.runs.back().format == run.format)
                para.runs.back().text += run.text;
            else
                para.runs.push_back(std::move(run));
        }
        model.paragraphs.push_back(std::move(para));
    }
    return model;
}

void draftFromRtf(const fax::rtf::Document& model, QTextDocument& text) {
    text.clear();
    QTextCursor cursor(&text);
    cursor.beginEditBlock();
    QTextList* list = nullptr;
    bool first = true;
    for (const fax::rtf::Paragraph& para : model.paragraphs) {
        QTextBlockFormat block;
        block.setAlignment(alignmentOf(para.align));
        // A cleared document still has one block, so the first paragraph takes it over; inserting
        // here would leave an empty line on top.
        if (first)
            cursor.setBlockFormat(block);
        else
            cursor.insertBlock(block, draftDefaultCharFormat());
        first = false;
        if (para.bullet) {
            // Neighbouring bullet paragraphs share one list; a plain paragraph resets the pointer,
            // so the next bullet starts a new list.
            if (list)
                list->add(cursor.block());
            else
                list = cursor.createList(QTextListFormat::ListDisc);
        } else {
            list = nullptr;
        }
        for (const fax::rtf::Run& run : para.runs) {
            QString piece = QString::fromStdString(run.text);
            piece.replace(QLatin1Char('\n'), QChar::LineSeparator);
            cursor.insertText(piece, fromModel(run.format));
        }
    }
    cursor.endEditBlock();
    // Done after the edit block has ended: the load must not be undoable, and the inserts have set
    // the modified flag.
    text.clearUndoRedoStacks();
    text.setModified(false);
}

double selectionPointSize(const QTextCursor& cursor) {
    if (!cursor.hasSelection())
        return cursor.charFormat().fontPointSize();
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    double size = -1;
    for (QTextBlock block = cursor.document()->findBlock(start);
         block.isValid() && block.position() < end; block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.position() + fragment.length() <= start || fragment.position() >= end)
                continue;
            const double points = fragment.charFormat().fontPointSize();
            if (size >= 0 && points != size)
                return -1;
            size = points;
        }
    // size is still negative when the selection covers no characters, only empty paragraphs for
    // instance; the cursor's own format answers then.
    return size >= 0 ? size : cursor.charFormat().fontPointSize();
}
