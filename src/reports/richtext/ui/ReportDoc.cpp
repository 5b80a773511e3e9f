/*
 * Shows, prints and saves a rich-text report held as a CRtfDocument. The document gets its model
 * from a file or from a template that the view loads and edits; the view then rebuilds its text
 * control from the model with FillRichTextCtrl and lays it out at paper width. Printing and
 * preview work on copies of the control's buffer, so they give what was last shown, while saving
 * goes back to the document: the opened file's bytes or the model's RTF. After a change to the
 * model, ShowModel must run before the window or a printout shows it.
 */
#include "reports/richtext/ui/ReportDoc.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/mstream.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/richtext/richtextprint.h>
#include <wx/richtext/richtextimagedlg.h>

#include "base/CommandIds.h"
#include "base/FileUtil.h"
#include "base/MainMenuIds.h"
#include "base/ProgramFolder.h"
#include "base/Prompt.h"
#include "base/StringTable.h"
#include "ui/FileDialogFolder.h"

wxIMPLEMENT_DYNAMIC_CLASS(CReportDoc, wxDocument);
wxIMPLEMENT_DYNAMIC_CLASS(CPreview, wxView);

namespace {

constexpr int kSaveAsCommand = 33123;
constexpr int kNextPane = 57680;
constexpr int kPrevPane = 57681;
constexpr int kInsertCommand = 32841;
// Page margins of a report: 855 twips (about 1.5 cm), in tenths of a millimetre.
constexpr int kMarginTenthsMm = 151;

wxString g_programFolder;

// An inch is 1440 twips or 254 tenths of a millimetre, and adding 720 rounds a positive value to
// the nearest: 855 gives 217890 / 1440 = 151, which is kMarginTenthsMm.
int TwipsToTenthsMm(int twips) { return (twips * 254 + 720) / 1440; }

// The report's text control: lines are laid out at the width of the
// printer's paper, whatever the window's width (the margins inside it are
// the buffer's own).
class CPageTextCtrl : public wxRichTextCtrl {
public:
    using wxRichTextCtrl::wxRichTextCtrl;

    void DoLayoutBuffer(wxRichTextBuffer& buffer, wxDC& dc, wxRichTextDrawingContext& context, const wxRect& rect,
                        const wxRect& parentRect, int flags) override {
        (void)parentRect;
        wxRect page = rect;
        // Tenths of a millimetre to pixels at the current zoom: paper 210 mm wide is 2100, and at
        // 96 dpi and scale 1 that makes 2100 * 96 / 254 = 793.7, rounded to 794.
        page.width = static_cast<int>(CPreview::GetPageWidthTenthsMm() * dc.GetPPI().x / 254.0 * GetScale() + 0.5);
        wxRichTextCtrl::DoLayoutBuffer(buffer, dc, context, page, page, flags);
    }
};

// A printout over a copy of the report's text without the margins of the
// screen: the printout sets its own on every page.
class CReportPrintout : public wxRichTextPrintout {
public:
    // The buffer is copied because resetting its margins would otherwise change the control on
    // screen. The base class keeps only a pointer to the buffer, so the copy is a member and lives
    // as long as the printout. A null text prints as an empty buffer.
    CReportPrintout(const wxRichTextBuffer* text, const wxString& title) : wxRichTextPrintout(title) {
        if (text) m_text = *text;
        m_text.GetAttributes().GetTextBoxAttr().GetMargins().Reset();
        SetMargins(kMarginTenthsMm, kMarginTenthsMm, kMarginTenthsMm, kMarginTenthsMm);
        SetRichTextBuffer(&m_text);
    }

private:
    wxRichTextBuffer m_text;
};

}  // namespace

// ---------------------------------------------------------------- document

CReportDoc::CReportDoc() {
    BindEnabledCommand(this, kSaveAsCommand, [this] { SaveAs(); });
    // wxDocument::Save turns to SaveAs while the report has no file of its own.
    BindEnabledCommand(this, cmd::ID_FILE_SAVE, [this] { Save(); });
}

void CReportDoc::SetFileType(wxDocTemplate& templ) {
    templ.SetFileFilter("*.rtf");
    templ.SetDefaultExtension("rtf");
}

bool CReportDoc::SaveAs() {
    // Folder and extension are dropped, so "/data/Run 5.rtf" suggests "Run 5". A report without a
    // file falls back on its readable name, where a slash would be taken for a folder and so
    // becomes an underscore.
    wxString name = wxFileName(GetFilename()).GetName();
    if (name.empty()) name = GetUserReadableName();
    name.Replace("/", "_");
    // A report read from a file starts in its folder, a new one in the last
    // folder of the reports (or the data folder).
    if (wxDirExists(wxFileName(GetFilename()).GetPath())) RememberFileDialogFolder("RtfReport", GetFilename());
    wxString path =
        AskSavePath(GetDocumentWindow(), "RtfReport", U("Сохранить как"), name + ".rtf", U("Файлы отчета (*.rtf)|*.rtf"));
    if (path.empty()) return false;
    if (wxFileName(path).GetExt().empty()) path += ".rtf";
    return SaveCopyAs(path);
}

// The name and title change only after the bytes are written, so a failed save leaves the report
// tied to its former file.
bool CReportDoc::SaveCopyAs(const wxString& path) {
    if (!DoSaveDocument(path)) return false;
    SetFilename(path, true);
    SetTitle(wxFileNameFromPath(path));
    return true;
}

bool CReportDoc::DoOpenDocument(const wxString& path) {
    std::vector<uint8_t> bytes;
    wxString error;
    if (!ReadFileBytes(path, bytes, &error)) {
        TalveroMessageBox(U("Не удалось открыть файл отчёта:\n") + path + "\n" + error, MB_OK | MB_ICONWARNING);
        return false;
    }
    // The raw bytes are kept beside the parsed model for a later save. When the read above fails,
    // the bytes, the flag and the model all keep their former state.
    m_fileBytes.assign(bytes.begin(), bytes.end());
    m_bFromFile = true;
    m_model.Read(m_fileBytes);
    return true;
}

bool CReportDoc::DoSaveDocument(const wxString& path) {
    // The flag decides, not whether the bytes are empty: an empty file that was opened is saved as
    // an empty file.
    const std::string bytes = m_bFromFile ? m_fileBytes : m_model.Write();
    wxString error;
    if (!WriteFileAtomically(path, bytes.data(), bytes.size(), &error)) {
        TalveroMessageBox(U("Не удалось сохранить отчёт в файл\n") + path + "\n" + error, MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- frame

CReportWnd::CReportWnd(wxDocument* doc, wxView* view, wxMDIParentFrame* parent) : CReportChildFrame(doc, view, parent) {
    wxAcceleratorEntry keys[] = {
        {wxACCEL_CTRL, 'P', cmd::ToWx(cmd::ID_FILE_PRINT)}, {wxACCEL_CTRL, 'S', cmd::ToWx(cmd::ID_FILE_SAVE)},
        {wxACCEL_NORMAL, WXK_F6, cmd::ToWx(kNextPane)},     {wxACCEL_SHIFT, WXK_F6, cmd::ToWx(kPrevPane)},
        {wxACCEL_NORMAL, WXK_INSERT, cmd::ToWx(kInsertCommand)},
    };
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(keys)), keys));
}

CReportWnd::~CReportWnd() { ShowMainToolBarIfLastChild(this); }

// ---------------------------------------------------------------- view

void CPreview::SetProgramFolder(const wxString& folder) { g_programFolder = folder; }
wxString CPreview::GetProgramFolder() { return g_programFolder.empty() ? ProgramFilesFolder() : g_programFolder; }

CPreview::CPreview() {
    BindEnabledCommand(this, cmd::ID_FILE_PRINT, [this] { OnFilePrint(); });
    BindEnabledCommand(this, cmd::ID_FILE_PRINT_PREVIEW, [this] { OnFilePreview(); });
    BindEnabledCommand(this, cmd::ID_FILE_PRINT_SETUP, [this] { CPrintService::Get().PageSetup(GetFrame()); });
    // Removing the last view also deletes the document, and this view goes with it, so nothing may
    // follow the call.
    BindEnabledCommand(this, cmd::ID_FILE_CLOSE, [this] {
        if (GetDocument()) GetDocument()->DeleteAllViews();
    });
}

bool CPreview::OnCreate(wxDocument* doc, long flags) {
    (void)flags;
    wxDocMDIParentFrame* parent = GetMdiParent();
    if (!parent) return false;
    // wxImage decodes only formats that have a handler, and PictureImage and WriteImage depend on
    // these two. The check keeps a second report window from adding them again.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxImage::AddHandler(new wxJPEGHandler);
    auto* frame = new CReportWnd(doc, this, parent);
    m_pText = new CPageTextCtrl(frame, wxID_ANY, wxString(), wxDefaultPosition, frame->GetClientSize(),
                                 wxRE_MULTILINE | wxRE_READONLY | wxVSCROLL | wxHSCROLL);
    SetFrame(frame);
    frame->Show();
    return true;
}

// Every update comes through the virtual OnInitialUpdate, so it can run many times in a view's
// life. An override that does one-time work must guard it, as CReportChrm does with m_bFilled.
void CPreview::OnUpdate(wxView* sender, wxObject* hint) {
    (void)sender;
    (void)hint;
    OnInitialUpdate();
}

void CPreview::OnInitialUpdate() { ShowModel(); }

void CPreview::ShowModel() {
    CReportDoc* doc = GetReportDoc();
    if (!m_pText || !doc) return;
    // The control is emptied and rebuilt from scratch, and freezing it hides the steps in between.
    // The page layout comes after the fill because it works on the finished buffer.
    m_pText->Freeze();
    FillRichTextCtrl(*m_pText, doc->GetModel());
    SetPageLayout();
    m_pText->SetEditable(false);
    m_pText->Thaw();
}

void CPreview::SetPageLayout() {
    // The text stands as on the printed page: the report's margins around it,
    // lines wrapped at the paper's width less the margins, whatever the
    // window's width.
    wxTextBoxAttr& box = m_pText->GetBuffer().GetAttributes().GetTextBoxAttr();
    wxTextAttrDimensions& margins = box.GetMargins();
    for (wxTextAttrDimension* side : {&margins.GetLeft(), &margins.GetRight(), &margins.GetTop(), &margins.GetBottom()})
        side->SetValue(kMarginTenthsMm, wxTEXT_ATTR_UNITS_TENTHS_MM);
    // Margins written straight into the attributes do not mark the layout as out of date. Without
    // this call LayoutContent would find nothing to do, as the fill has just laid the text out.
    m_pText->GetBuffer().Invalidate(wxRICHTEXT_ALL);
    m_pText->LayoutContent();
}

int CPreview::GetPageWidthTenthsMm() { return static_cast<int>(CPrintService::Get().GetPaperMM().x * 10 + 0.5); }

// Made on first use and kept for the life of the view. The view must already have its CReportDoc,
// as the pointer is used unchecked. LoadTemplate reads into the same model object, so the editor
// need not be made again.
CRtfEditor& CPreview::Editor() {
    if (!m_pEditor) m_pEditor = std::make_unique<CRtfEditor>(GetReportDoc()->GetModel());
    return *m_pEditor;
}

bool CPreview::OnReplaceAll(const wxString& find, const wxString& replace) {
    return Editor().ReplaceField(find, replace);
}

bool CPreview::SetSection(const wxString& marker, bool keep) { return Editor().SetSection(marker, keep); }

bool CPreview::LoadTemplate(const wxString& name) {
    const wxString path = GetProgramFolder() + "/" + LoadStr(274) + "/" + name;
    std::vector<uint8_t> bytes;
    wxString error;
    if (!ReadFileBytes(path, bytes, &error)) {
        TalveroMessageBox(U("Не удалось открыть шаблон отчёта:\n") + path, MB_OK | MB_ICONWARNING);
        return false;
    }
    GetReportDoc()->GetModel().Read(std::string(bytes.begin(), bytes.end()));
    // Drops the bytes of any file opened before; otherwise a save would write that file instead of
    // the filled template.
    GetReportDoc()->ModelChanged();
    return true;
}

namespace {

// The caller owns the result.
wxRichTextPrintout* NewPrintout(wxRichTextCtrl* ctrl, const wxString& title) {
    return new CReportPrintout(ctrl ? &ctrl->GetBuffer() : nullptr, title);
}

}  // namespace

CPrintService::Result CPreview::OnFilePrint() {
    std::unique_ptr<wxRichTextPrintout> printout(NewPrintout(m_pText, GetDocument()->GetUserReadableName()));
    return CPrintService::Get().Print(*printout, GetFrame(), m_bPrintPrompt != 0);
}

bool CPreview::OnFilePreview() {
    const wxString title = GetDocument()->GetUserReadableName();
    // A preview takes two printouts, one to draw on screen and one to print from the preview
    // window, each with its own copy of the text. Both are handed over and not deleted here.
    return CPrintService::Get().Preview(NewPrintout(m_pText, title), NewPrintout(m_pText, title),
                                        wxGetTopLevelParent(GetFrame()), title);
}

// ---------------------------------------------------------------- model to control

namespace {

wxRichTextAttr CharAttr(const CRtfCharFormat& cf) {
    wxRichTextAttr attr;
    attr.SetFontFaceName(cf.font);
    // RTF sizes are in half points: 24 gives 12 pt, and an odd 19 is cut to 9. The lower bound
    // keeps a size of 0 or 1 from giving an empty font.
    attr.SetFontSize(std::max(1, cf.halfPoints / 2));
    attr.SetFontWeight(cf.bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
    attr.SetFontStyle(cf.italic ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL);
    attr.SetFontUnderlined(cf.underline);
    // A negative colour means none was set and gives black. Otherwise red is in the high byte:
    // 0xFF8000 splits into 255, 128, 0.
    attr.SetTextColour(cf.color < 0 ? *wxBLACK : wxColour((cf.color >> 16) & 255, (cf.color >> 8) & 255, cf.color & 255));
    return attr;
}

wxRichTextAttr ParaAttr(const CRtfParaFormat& pf) {
    wxRichTextAttr attr;
    static const wxTextAttrAlignment aligns[] = {wxTEXT_ALIGNMENT_LEFT, wxTEXT_ALIGNMENT_CENTRE, wxTEXT_ALIGNMENT_RIGHT,
                                                 wxTEXT_ALIGNMENT_JUSTIFIED};
    // The table is indexed by the number behind pf.align, so its order must follow that
    // enumeration.
    attr.SetAlignment(aligns[static_cast<int>(pf.align)]);
    // RTF counts the first line from the left indent, while wxRichTextAttr takes the first line's
    // own position and then the offset of the other lines from it. Left 720 with first -360 gives
    // 64 for the first line and 63 more for the rest, a hanging indent.
    attr.SetLeftIndent(TwipsToTenthsMm(pf.leftIndent + pf.firstIndent), -TwipsToTenthsMm(pf.firstIndent));
    attr.SetRightIndent(TwipsToTenthsMm(pf.rightIndent));
    attr.SetParagraphSpacingBefore(TwipsToTenthsMm(pf.spaceBefore));
    attr.SetParagraphSpacingAfter(TwipsToTenthsMm(pf.spaceAfter));
    wxArrayInt tabs;
    for (int t : pf.tabs) tabs.Add(TwipsToTenthsMm(t));
    if (!tabs.empty()) attr.SetTabs(tabs);
    return attr;
}

// Goal sizes are in twips, and 15 twips make a pixel at 96 dpi, so a goal of 2880 gives 192
// pixels. A readable picture without a goal size keeps its own pixels.
wxImage PictureImage(const CRtfPicture& pic) {
    wxImage image;
    if (pic.kind == CRtfPicture::Png || pic.kind == CRtfPicture::Jpeg) {
        wxMemoryInputStream in(pic.data.data(), pic.data.size());
        image.LoadFile(in, pic.kind == CRtfPicture::Png ? wxBITMAP_TYPE_PNG : wxBITMAP_TYPE_JPEG);
        if (image.IsOk() && pic.goalWidth > 0 && pic.goalHeight > 0 &&
            (image.GetWidth() != pic.goalWidth / 15 || image.GetHeight() != pic.goalHeight / 15))
            image.Rescale(std::max(1, pic.goalWidth / 15), std::max(1, pic.goalHeight / 15), wxIMAGE_QUALITY_HIGH);
    }
    if (!image.IsOk()) {
        // A metafile (or a picture that cannot be read): an empty frame of its size.
        int w = pic.goalWidth > 0 ? pic.goalWidth / 15 : pic.picw * 96 / 2540;
        // Without a goal size, pich counts as hundredths of a millimetre, 2540 to the inch: 5080
        // gives 192 pixels. The clamp below keeps a missing or huge size drawable.
        int h = pic.goalHeight > 0 ? pic.goalHeight / 15 : pic.pich * 96 / 2540;
        w = std::clamp(w, 8, 4000);
        h = std::clamp(h, 8, 4000);
        image.Create(w, h);
        image.SetRGB(wxRect(0, 0, w, h), 255, 255, 255);
        for (int x = 0; x < w; ++x) image.SetRGB(x, 0, 128, 128, 128), image.SetRGB(x, h - 1, 128, 128, 128);
        for (int y = 0; y < h; ++y) image.SetRGB(0, y, 128, 128, 128), image.SetRGB(w - 1, y, 128, 128, 128);
    }
    return image;
}

// Gives the paragraph at the caret the attributes (merged into its own).
void SetParaAttr(wxRichTextCtrl& ctrl, const wxRichTextAttr& attr) {
    // The caret position counts within the focus object, which is a table cell while
    // FillRichTextCtrl writes one, so the paragraph must be looked up there and not in the whole
    // buffer.
    if (wxRichTextParagraph* para = ctrl.GetFocusObject()->GetParagraphAtPosition(ctrl.GetInsertionPoint()))
        para->GetAttributes().Apply(attr);
}

// Writes elements from..to (no row ends among them) at the caret of ctrl.
void WriteRun(wxRichTextCtrl& ctrl, const CRtfDocument& doc, long from, long to) {
    wxString text;
    int cf = -1;
    // Characters of one format are gathered and written in one go. Whatever else goes into the
    // control must call flush first, or it would land ahead of the text before it.
    auto flush = [&] {
        if (text.empty()) return;
        ctrl.BeginStyle(CharAttr(doc.CharFormat(cf)));
        ctrl.WriteText(text);
        ctrl.EndStyle();
        text.clear();
    };
    for (long i = from; i < to; ++i) {
        const CRtfElement& e = doc.At(i);
        if (e.cf != cf) {
            flush();
            cf = e.cf;
        }
        switch (e.kind) {
            case ERtfElem::Char: text += e.ch; break;
            case ERtfElem::LineBreak:
                flush();
                ctrl.LineBreak();
                break;
            case ERtfElem::PageBreak: {
                flush();
                // A page break ends the paragraph it stands in; at the start
                // of one it only moves that one to the next page.
                wxRichTextParagraph* para = ctrl.GetFocusObject()->GetParagraphAtPosition(ctrl.GetInsertionPoint());
                // An empty paragraph still has length 1 for its end mark, so only a longer one
                // holds content and needs ending here.
                if (para && para->GetRange().GetLength() > 1) ctrl.Newline();
                wxRichTextAttr attr = ParaAttr(doc.ParaFormat(doc.ParaFormatAt(i + 1)));
                attr.SetPageBreak(true);
                SetParaAttr(ctrl, attr);
                break;
            }
            case ERtfElem::Picture:
                flush();
                // The picture is already decoded, so a JPEG too is stored in the buffer as PNG.
                ctrl.WriteImage(PictureImage(doc.Picture(e.pic)), wxBITMAP_TYPE_PNG);
                break;
            case ERtfElem::ParaEnd:
            case ERtfElem::CellEnd:
                flush();
                // A mark that closes the range starts no new paragraph, so a cell holding "A", a
                // paragraph end and "B" gets two paragraphs, but "A" and a paragraph end only one.
                if (i + 1 < to) {
                    ctrl.Newline();
                    SetParaAttr(ctrl, ParaAttr(doc.ParaFormat(doc.ParaFormatAt(i + 1))));
                }
                break;
            case ERtfElem::RowEnd: break;
        }
    }
    flush();
}

}  // namespace

void FillRichTextCtrl(wxRichTextCtrl& ctrl, const CRtfDocument& doc) {
    ctrl.Clear();
    // Keeps formatting left from an earlier fill from carrying over into the new text.
    ctrl.GetBuffer().SetDefaultStyle(wxRichTextAttr());
    const long n = doc.GetLength();
    long i = 0;
    bool first = true;
    while (i < n) {
        // One paragraph, or one table row.
        long end = i;
        const bool inTable = doc.ParaFormat(doc.ParaFormatAt(i)).inTable;
        // Inside a table, paragraph ends belong to the cells and only the row's end closes the
        // block. Outside one, a stray row end closes the paragraph too.
        auto isEnd = [&](long k) {
            ERtfElem kind = doc.At(k).kind;
            return inTable ? kind == ERtfElem::RowEnd : (kind == ERtfElem::ParaEnd || kind == ERtfElem::RowEnd);
        };
        while (end < n && !isEnd(end)) ++end;
        // The break goes before each block but the first, so the cleared control's own empty
        // paragraph is used and none is left over at the end. A table row that lacks its end mark
        // takes the plain paragraph branch below.
        if (!first) ctrl.Newline();
        first = false;
        if (inTable && end < n) {
            // The row's cells, each ending with its cell mark.
            std::vector<std::pair<long, long>> cells;
            long s = i;
            // With A, cell end, B, cell end, row end at 0 to 4, end is 4 and the cells are (0, 1)
            // and (2, 3), marks left out. Text after the last mark becomes one more cell, and an
            // empty row still gets one, as a table needs a column.
            for (long k = i; k < end; ++k)
                if (doc.At(k).kind == ERtfElem::CellEnd) {
                    cells.emplace_back(s, k);
                    s = k + 1;
                }
            if (s < end) cells.emplace_back(s, end);
            if (cells.empty()) cells.emplace_back(i, end);
            wxRichTextTable* table = ctrl.WriteTable(1, static_cast<int>(cells.size()));
            const CRtfRowFormat& row = doc.RowFormat(std::max(0, doc.At(end).row));
            for (size_t c = 0; c < cells.size(); ++c) {
                wxRichTextCell* cell = table->GetCell(0, static_cast<int>(c));
                // cellRight holds right edges measured from the row's start, so a width is the
                // difference of neighbours: edges 2000 and 5000 give cells of 2000 and 3000 twips.
                // Cells beyond the list get no set width.
                if (c < row.cellRight.size()) {
                    const int left = c == 0 ? 0 : row.cellRight[c - 1];
                    cell->GetAttributes().GetTextBoxAttr().GetWidth().SetValue(TwipsToTenthsMm(row.cellRight[c] - left),
                                                                            wxTEXT_ATTR_UNITS_TENTHS_MM);
                }
                // Moves writing into the cell, where positions start again at 0.
                ctrl.SetFocusObject(cell, true);
                ctrl.SetInsertionPoint(0);
                WriteRun(ctrl, doc, cells[c].first, cells[c].second);
            }
            // Hands writing back to the main text and puts the caret after the table; without this
            // the next block would go into the last cell.
            ctrl.SetFocusObject(&ctrl.GetBuffer(), true);
            ctrl.MoveEnd();
        } else {
            SetParaAttr(ctrl, ParaAttr(doc.ParaFormat(doc.ParaFormatAt(i))));
            WriteRun(ctrl, doc, i, end);
        }
        // Steps over the end mark. When the text ran out without one, i becomes n + 1 and the loop
        // still stops.
        i = end + 1;
    }
    ctrl.SetInsertionPoint(0);
    ctrl.GetBuffer().Invalidate(wxRICHTEXT_ALL);
    ctrl.LayoutContent();
}
