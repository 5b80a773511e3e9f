/*
 * Runs reports from loaded templates and passes them to a preview, a printer or an RTF file. The
 * engine acts as a gate: once open, it loads a template and hands over a job that holds everything
 * it needs. The caller sets table locations, formulas and selection, then calls Start, which
 * compiles the selection, queries the journal and keeps the result with its HTML. Paging, zoom and
 * printing go to the attached output, which the job does not own, so it must outlive its
 * attachment. Failures leave a text in m_strError.
 */
#include "reports/printengine/RPEngine.h"

#include <algorithm>

#include "base/FileUtil.h"
#include "base/NumberFormat.h"
#include "base/StringTable.h"

namespace {

// The first engine constructed registers itself here and is the one GetEngineState reports;
// another built meanwhile does not replace it.
CRPEngine* g_engine = nullptr;

constexpr int kTableCount = 3;  // Analyses, Results, Parametres

}  // namespace

// ---------------------------------------------------------------- job

CRPEJob::CRPEJob(CRptTemplate report) : m_template(std::move(report)), m_locations(kTableCount) {
    for (const auto& [name, text] : m_template.formulas) m_formulas[name] = text;
    m_strSelection = m_template.selection;
}

CRPEJob::~CRPEJob() = default;

bool CRPEJob::Fail(const wxString& text) {
    m_strError = text;
    return false;
}

int CRPEJob::GetTableCount() { return kTableCount; }

// Tables are numbered from 0 to 2. The path is only stored; Run is what opens the file.
bool CRPEJob::SetTableLocation(int table, const CRPETableLocation& location) {
    if (table < 0 || table >= kTableCount) return Fail(U("У отчёта нет таблицы с номером ") + FormatC("%d.", table));
    m_locations[static_cast<size_t>(table)] = location.Location;
    return true;
}

// The compilation is only a check: its SQL is dropped, the text is stored, and Run compiles again.
// On failure the former text stays in force.
bool CRPEJob::SetFormula(const wxString& name, const wxString& text) {
    auto it = std::find_if(m_formulas.begin(), m_formulas.end(),
                           [&name](const auto& f) { return f.first.CmpNoCase(name) == 0; });
    if (it == m_formulas.end()) return Fail(U("В шаблоне отчёта нет формулы «") + name + U("»."));
    CRptSql sql;
    wxString error;
    if (!CompileRptFormula(text, Lookup(), sql, error)) return Fail(error);
    it->second = text;
    return true;
}

wxString CRPEJob::GetSelectionFormula() { return m_strSelection; }

// Accepts any text; Run parses it and reports its errors.
bool CRPEJob::SetSelectionFormula(const wxString& text) {
    m_strSelection = text;
    return true;
}

bool CRPEJob::OutputToWindow(CRPEOutput* output) {
    m_pOutput = output;
    return true;
}

bool CRPEJob::ZoomPreviewWindow(int level) {
    if (level < 0 || level > 2) return Fail(U("Неизвестный масштаб просмотра."));
    if (!m_pOutput) return Fail(U("Отчёт не выводится в окно."));
    if (!m_pOutput->Zoom(level)) return Fail(U("Не удалось изменить масштаб просмотра."));
    m_nZoom = level;
    return true;
}

// The returned function reads m_formulas at the time of the call, so it sees later changes, and it
// must not outlive the job.
RptFormulaLookup CRPEJob::Lookup() const {
    return [this](const wxString& name) -> std::optional<wxString> {
        for (const auto& [n, text] : m_formulas)
            if (n.CmpNoCase(name) == 0) return text;
        return std::nullopt;
    };
}

bool CRPEJob::Run() {
    const RptFormulaLookup lookup = Lookup();
    CRptSql selection;
    wxString error;
    // An empty selection means no filter. It has to skip the compiler, which rejects empty text as
    // a broken-off formula.
    if (!m_strSelection.empty() && !CompileRptFormula(m_strSelection, lookup, selection, error)) return Fail(error);
    // A text such as "5" compiles but is no condition, so it cannot select records.
    if (!m_strSelection.empty() && selection.type != ERptType::Bool)
        return Fail(U("Формула отбора записей должна быть условием."));

    // The title shows the values of the formulas it names.
    wxString title = m_template.title;
    // With the formula Date set to Date(2024,5,7), "{@Date}" in the title becomes "07.05.2024". A
    // formula that is not a single constant gives an empty text.
    for (const auto& [name, text] : m_formulas) title.Replace("{@" + name + "}", RptConstantText(text));

    const wxString& file = m_locations[0];
    if (file.empty()) return Fail(U("Не указан файл базы данных отчёта."));
    // One connection serves the whole query, so all tables must lie in the same file.
    for (const wxString& other : m_locations)
        if (other != file) return Fail(U("Таблицы отчёта указывают на разные файлы."));
    try {
        CDaoDatabase db;
        db.Open(file, true);
        // The former result is replaced only after the query succeeds; a failed run leaves it and
        // its HTML as they were.
        m_result = RunRptQuery(db, m_template, selection.sql, title);
    } catch (const CDaoException& e) {
        return Fail(e.GetErrorMessage());
    }
    m_strHtml = RptToHtml(m_result);
    return true;
}

bool CRPEJob::Start() {
    m_strError.clear();
    if (!Run()) return false;
    if (m_pExport) {
        // Taking the options out makes the export happen once, even if writing then fails. A
        // failed Run returns earlier and leaves the export pending.
        const std::unique_ptr<CRPEExportOptions> options = std::move(m_pExport);
        const std::string rtf = RptToRtf(m_result);
        wxString error;
        if (!WriteFileAtomically(options->fileName, rtf.data(), rtf.size(), &error))
            return Fail(U("Не удалось записать отчёт в файл «") + options->fileName + U("»: ") + error);
        return true;
    }
    if (!m_pOutput) return true;
    if (!m_pOutput->ShowReport(m_result.title, m_strHtml)) return Fail(U("Не удалось разбить отчёт на страницы."));
    // Brings back the last zoom level an output accepted. A refusal here does not fail the report,
    // which is already shown.
    if (m_nZoom != 0) m_pOutput->Zoom(m_nZoom);
    return true;
}

void CRPEJob::ShowNextPage() {
    if (m_pOutput && m_pOutput->GetCurrentPage() < m_pOutput->GetPageCount())
        m_pOutput->ShowPage(m_pOutput->GetCurrentPage() + 1);
}

void CRPEJob::ShowPreviousPage() {
    if (m_pOutput && m_pOutput->GetCurrentPage() > 1) m_pOutput->ShowPage(m_pOutput->GetCurrentPage() - 1);
}

void CRPEJob::ShowFirstPage() {
    if (m_pOutput && m_pOutput->GetPageCount() > 0) m_pOutput->ShowPage(1);
}

void CRPEJob::ShowLastPage() {
    if (m_pOutput && m_pOutput->GetPageCount() > 0) m_pOutput->ShowPage(m_pOutput->GetPageCount());
}

// The info is reset first, so a failure leaves zero pages. Counts are clamped to the 16-bit
// fields: 70000 pages read as 65535.
bool CRPEJob::GetPageInfo(CRPEJobInfo& info) {
    info = CRPEJobInfo{};
    if (!m_pOutput) return Fail(U("Отчёт не выводится в окно."));
    const int pages = m_pOutput->GetPageCount();
    info.LatestPageN = static_cast<uint16_t>(std::clamp(pages, 0, 65535));
    info.DisplayPageN = static_cast<uint16_t>(std::clamp(m_pOutput->GetCurrentPage(), 0, 65535));
    info.StartPageN = pages > 0 ? 1 : 0;
    return true;
}

bool CRPEJob::ExportTo(const CRPEExportOptions& options) {
    if (options.fileName.empty()) return Fail(U("Не указан файл для сохранения отчёта."));
    m_pExport = std::make_unique<CRPEExportOptions>(options);
    return true;
}

bool CRPEJob::PrintWindow() {
    if (!m_pOutput || m_strHtml.empty()) return Fail(U("Отчёт ещё не построен."));
    if (!m_pOutput->Print(m_result.title, m_strHtml)) return Fail(U("Отчёт не напечатан."));
    return true;
}

// Formulas, selection, table locations and zoom survive, so the job can be given an output and
// started again.
void CRPEJob::Close() {
    m_pOutput = nullptr;
    m_pExport.reset();
    m_result = CRptResult{};
    m_strHtml.clear();
}

// ---------------------------------------------------------------- engine

CRPEngine::CRPEngine() {
    if (!g_engine) g_engine = this;
}

CRPEngine::~CRPEngine() {
    Close();
    if (g_engine == this) g_engine = nullptr;
}

int CRPEngine::GetEngineState() {
    if (!g_engine) return EngineMissing;
    return g_engine->IsOpen() ? EngineOpen : EngineClosed;
}

bool CRPEngine::Open() {
    m_bOpen = true;
    m_strError.clear();
    return true;
}

// Jobs already made keep no link to the engine and go on working; only OpenJob is stopped.
void CRPEngine::Close() { m_bOpen = false; }

std::unique_ptr<CRPEJob> CRPEngine::OpenJob(const wxString& templatePath) {
    if (!m_bOpen) {
        m_strError = U("Модуль печати отчётов не открыт.");
        return nullptr;
    }
    CRptTemplate report;
    if (!LoadRptTemplate(templatePath, report, m_strError)) return nullptr;
    m_strError.clear();
    return std::make_unique<CRPEJob>(std::move(report));
}

void SetReportTablesLocation(CRPEJob& job, const wxString& databaseFile) {
    const CRPETableLocation location{databaseFile};
    const int count = job.GetTableCount();
    for (int table = 0; table < count; ++table) job.SetTableLocation(table, location);
}
