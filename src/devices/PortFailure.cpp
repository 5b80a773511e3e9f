/*
 * Turns a serial port exception into one line: port name, device file, the system's reason and
 * then advice chosen by the errno value. For a permission error the advice is worked out from the
 * file's present mode, owner and group, and for a file that is no terminal CPortNames tells what
 * it is instead. An error without advice still gets the first part of the line.
 */
#include "devices/PortFailure.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/NumberFormat.h"
#include "base/StringTable.h"
#include "devices/PortNames.h"
#include "devices/SerialPort.h"

namespace {

std::string Utf8(const wxString& text) { return text.utf8_string(); }

// The name of a group or user id; its number when the system has no name.
wxString GroupName(gid_t gid) {
    // getgrgid_r puts the strings of the entry into this buffer and gr_name points into it, so the
    // name is copied to a wxString before the buffer goes.
    std::vector<char> buffer(16384);
    group entry {};
    group* found = nullptr;
    // A return of 0 with a null found means that the id has no entry, so both are tested.
    if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return wxString::FromUTF8(found->gr_name);
    return FormatC("%u", static_cast<unsigned>(gid));
}

wxString UserName(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return wxString::FromUTF8(found->pw_name);
    return FormatC("%u", static_cast<unsigned>(uid));
}

// What to do when the file may not be opened: join its group when the
// group may read and write it.
wxString PermissionAdvice(const wxString& path) {
    struct stat st {};
    // The file may have gone since the open failed; then neither owner nor group can be named.
    if (stat(Utf8(path).c_str(), &st) != 0) return U("Нет прав на порт: обратитесь к администратору компьютера.");
    // The group needs both the read and the write bit, as a port is used both ways. Group 0 is
    // left out, so nobody is told to join it; such a file gets the owner's text below.
    if ((st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP) && st.st_gid != 0) {
        const std::string group = Utf8(GroupName(st.st_gid));
        // The effective user id is the one that file permissions are checked against.
        const std::string user = Utf8(UserName(geteuid()));
        return FormatC("Нет прав на порт: он доступен группе «%s». Включите пользователя «%s» в эту группу "
                       "(sudo adduser %s %s) и войдите в систему заново: группа действует только после нового "
                       "входа.",
                       group.c_str(), user.c_str(), user.c_str(), group.c_str());
    }
    return FormatC("Нет прав на порт: он доступен только пользователю «%s». Обратитесь к администратору компьютера.",
                   Utf8(UserName(st.st_uid)).c_str());
}

wxString Advice(const CSerialException& e) {
    switch (e.GetError()) {
        case ENOENT:
            return U("Такого файла нет: адаптер, вероятно, отключён. Подключите его и повторите подключение.");
        case ENODEV:
        case ENXIO:
        case EIO:
            return U("Устройство порта не отвечает: адаптер отключён или неисправен. Переподключите его и повторите "
                     "подключение.");
        case EACCES:
        case EPERM: return PermissionAdvice(e.GetPath());
        case EBUSY:
            // A known holder is another device of the program, so the user is told to disconnect
            // that; otherwise another program is named as the cause.
            if (!e.GetHolder().empty())
                return FormatC("Порт занят: его использует %s. Отключите тот прибор или выберите другой порт.",
                               Utf8(e.GetHolder()).c_str());
            return U("Порт занят другой программой (например, программой терминала или ModemManager). Закройте её и "
                     "повторите подключение.");
        // DeviceFileProblem looks at the file anew and may find nothing wrong by now; the general
        // sentence then serves, as it does without a path.
        case ENOTTY: {
            // What the file is instead, when it can be told.
            const wxString what = e.GetPath().empty() ? wxString() : CPortNames::DeviceFileProblem(e.GetPath());
            if (!what.empty())
                return U("Файл не является последовательным портом: ") + what +
                       U(". Выберите порт прибора в окне «Подключение приборов».");
            return U("Файл не является последовательным портом: выберите порт прибора в окне «Подключение "
                     "приборов».");
        }
        default: return wxString();
    }
}

}  // namespace

wxString PortFailureText(int port, const CSerialException& e) {
    const std::string name = Utf8(CPortNames::PortName(port));
    // Tested first, because without a file there is no system reason worth showing. Other
    // exceptions without a path go on and merely lose the parentheses.
    if (e.IsOpenFailure() && e.GetPath().empty())
        return FormatC("%s: файл порта не задан. Выберите порт прибора в окне «Подключение приборов».", name.c_str());
    wxString text = e.GetPath().empty()
                        ? FormatC("%s: %s.", name.c_str(), e.what())
                        : FormatC("%s (%s): %s.", name.c_str(), Utf8(e.GetPath()).c_str(), e.what());
    const wxString advice = Advice(e);
    if (!advice.empty()) text += " " + advice;
    return text;
}
