/*
 * Connects acquisition channels to the wx document framework and to the sound player. A
 * chromatogram starts as a document outside the document list; opening its run window lists it,
 * builds a view with its frame, binds the frame to the channel and starts live updating. Deletion
 * goes through the views when there are some. The sound calls share one lock, so the player can be
 * replaced while another thread asks for a sound.
 */
#include "devices/ui/ProgramHost.h"

#include <wx/app.h>
#include <wx/cmdproc.h>
#include <wx/display.h>
#include <wx/docview.h>

#include "chromatogram/ui/PassportDlg.h"
#include "chromatogram/ui/TalveroDoc.h"
#include "devices/ui/StartingDlg.h"
#include "ui/DocFrames.h"
#include "views/ui/ChildFrame.h"

CProgramAcquisitionHost::CProgramAcquisitionHost(wxDocTemplate* chromatogramTemplate, const wxString& programFolder)
    : m_template(chromatogramTemplate),
      m_strSoundFolder(programFolder + "/Sound/"),
      m_player(std::make_unique<CCanberraPlayer>()) {}

CProgramAcquisitionHost::~CProgramAcquisitionHost() = default;

CChromatogram* CProgramAcquisitionHost::CreateChromatogram() {
    if (!m_template || !m_template->GetDocClassInfo()) return nullptr;
    wxObject* object = m_template->GetDocClassInfo()->CreateObject();
    // The class comes from the template at run time, so the cast checks it: an object of another
    // class is deleted here and the caller gets null.
    auto* doc = dynamic_cast<CTalveroDoc*>(object);
    if (!doc) {
        delete object;
        return nullptr;
    }
    doc->SetDocumentTemplate(m_template);
    return doc;
}

void CProgramAcquisitionHost::DeleteChromatogram(CChromatogram* chromatogram) {
    auto* doc = dynamic_cast<CTalveroDoc*>(chromatogram);
    if (!doc) {
        delete chromatogram;
        return;
    }
    // The hold and the modified flag go first: wxDocument asks about saving only while it is
    // modified, so the views close without a question.
    doc->m_bHeldByChannel = false;
    doc->Modify(false);
    if (doc->GetViewsVector().empty())
        delete doc;  // leaves the document list by itself
    else
        doc->DeleteAllViews();  // closes its windows; the last view takes the document along
}

IRunWindow* CProgramAcquisitionHost::OpenRunWindow(CADCChannel& channel, CChromatogram& chromatogram) {
    auto* doc = dynamic_cast<CTalveroDoc*>(&chromatogram);
    if (!doc || !m_template) return nullptr;
    wxDocManager* manager = m_template->GetDocumentManager();
    // A document already in the list is not added twice, and a command processor it already has is
    // kept, with its undo history.
    if (manager && !manager->GetDocuments().Member(doc)) manager->AddDocument(doc);
    if (!doc->GetCommandProcessor()) doc->SetCommandProcessor(doc->OnCreateCommandProcessor());
    wxView* view = m_template->CreateView(doc, 0);
    auto* frame = view ? dynamic_cast<CChildFrame*>(view->GetFrame()) : nullptr;
    if (!frame) {
        delete view;  // the held document stays
        if (manager) manager->RemoveDocument(doc);
        return nullptr;
    }
    frame->SetChannel(&channel);
    doc->UpdateAllViews();
    frame->StartLiveUpdate();
    return frame;
}

IStartWindow* CProgramAcquisitionHost::OpenStartWindow(CADCChannel& channel) {
    wxWindow* main = GetMdiParent();
    if (!main) main = wxTheApp->GetTopWindow();
    const wxRect frame = main ? main->GetScreenRect() : wxDisplay(0u).GetClientArea();
    // The cascade gets the left, top and bottom edges: a main window at y 50 that is 800 high
    // gives 850.
    const CWindowPlace place = GetStartWindowCascade().Next(frame.x, frame.y, frame.y + frame.height);
    return new CStartingDlg(channel, main, wxPoint(place.left, place.top));
}

void CProgramAcquisitionHost::ShowPassport(CChromatogram& chromatogram) {
    if (auto* doc = dynamic_cast<CTalveroDoc*>(&chromatogram)) CPassportDlg::ShowAndRun(*doc);
}

void CProgramAcquisitionHost::PlaySound(const wxString& fileName) {
    std::lock_guard<std::mutex> lock(m_playerLock);
    if (m_player) m_player->Play(m_strSoundFolder + fileName);
}

void CProgramAcquisitionHost::PlayLoopedSound(const wxString& fileName) {
    std::lock_guard<std::mutex> lock(m_playerLock);
    if (m_player) m_player->PlayLooped(m_strSoundFolder + fileName);
}

void CProgramAcquisitionHost::StopLoopedSound() {
    std::lock_guard<std::mutex> lock(m_playerLock);
    if (m_player) m_player->StopLooped();
}

void CProgramAcquisitionHost::SetSoundPlayer(std::unique_ptr<ISoundPlayer> player) {
    std::lock_guard<std::mutex> lock(m_playerLock);
    // The old player is destroyed under the lock, so no sound call is still using it;
    // CCanberraPlayer joins its loop thread there, which never takes this lock.
    m_player = std::move(player);
}
