// A machine's serial adapters made up in a test's folder, laid out as the
// kernel and udev lay them out:
//   sys/class/tty/<tty>/device -> sys/devices/pci0000:00/usb1/<usb>/<usb>:1.0/<tty>
//   sys/devices/pci0000:00/usb1/<usb>/ idVendor, manufacturer, product, serial
//   dev/<tty> -> the adapter's pseudo-terminal (the instrument at its master end)
//   dev/serial/by-id/usb-<maker>_<model>_<serial>-if00-port0 -> ../../<tty>
//   dev/serial/by-path/pci-0000:00:14.0-usb-0:<socket>:1.0-port0 -> ../../<tty>
// Plugging an adapter in again under another tty moves all of it, as a
// reboot or a re-plug does.
#pragma once
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "devices/PortNames.h"
#include "helpers/PtyPair.h"
#include "helpers/TempDir.h"

class CFakeSerialMachine {
public:
    struct Adapter {
        std::string usb;  // its USB device folder's name, "1-2"
        std::string maker, model, serial;
        std::string byId;    // the by-id link's name; empty for none
        std::string byPath;  // the by-path link's name
        CPtyPair pty;
    };

    explicit CFakeSerialMachine(const TempDir& dir) : m_root(dir.Path() / "machine") {
        std::filesystem::create_directories(TtyFolder());
        std::filesystem::create_directories(DevFolder() / "serial" / "by-id");
        std::filesystem::create_directories(DevFolder() / "serial" / "by-path");
    }

    std::filesystem::path TtyFolder() const { return m_root / "sys" / "class" / "tty"; }
    std::filesystem::path DevFolder() const { return m_root / "dev"; }
    wxString TtyFolderStr() const { return wxString::FromUTF8(TtyFolder().string()); }
    wxString DevFolderStr() const { return wxString::FromUTF8(DevFolder().string()); }
    // The device file of a tty, as the program names it.
    wxString Device(const std::string& tty) const { return wxString::FromUTF8((DevFolder() / tty).string()); }
    wxString ById(const Adapter& a) const {
        return wxString::FromUTF8((DevFolder() / "serial" / "by-id" / a.byId).string());
    }
    wxString ByPath(const Adapter& a) const {
        return wxString::FromUTF8((DevFolder() / "serial" / "by-path" / a.byPath).string());
    }

    // An adapter with its descriptor texts (serial empty: it has none, and
    // udev names it by model only) in USB socket n.
    Adapter& Make(const std::string& maker, const std::string& model, const std::string& serial, int socket) {
        auto a = std::make_unique<Adapter>();
        a->usb = "1-" + std::to_string(socket);
        a->maker = maker;
        a->model = model;
        a->serial = serial;
        a->byId = "usb-" + Underscored(maker + "_" + model) + (serial.empty() ? "" : "_" + serial) + "-if00-port0";
        a->byPath = "pci-0000:00:14.0-usb-0:" + std::to_string(socket) + ":1.0-port0";
        const std::filesystem::path usb = UsbFolder(*a);
        std::filesystem::create_directories(usb);
        std::ofstream(usb / "idVendor") << "0403\n";
        std::ofstream(usb / "manufacturer") << maker << "\n";
        std::ofstream(usb / "product") << model << "\n";
        if (!serial.empty()) std::ofstream(usb / "serial") << serial << "\n";
        m_adapters.push_back(std::move(a));
        return *m_adapters.back();
    }

    // The adapter appears as the tty ("ttyUSB0"), in place of whatever was
    // there; its udev links follow it.
    void Plug(Adapter& a, const std::string& tty) {
        const std::filesystem::path port = UsbFolder(a) / (a.usb + ":1.0") / tty;
        std::filesystem::create_directories(port);
        std::filesystem::create_directories(TtyFolder() / tty);
        Link(TtyFolder() / tty / "device", port);
        Link(DevFolder() / tty, a.pty.Path());
        if (!a.byId.empty()) Link(DevFolder() / "serial" / "by-id" / a.byId, std::filesystem::path("../..") / tty);
        Link(DevFolder() / "serial" / "by-path" / a.byPath, std::filesystem::path("../..") / tty);
    }
    // The adapter is pulled out: its tty and udev links go.
    void Unplug(Adapter& a, const std::string& tty) {
        std::filesystem::remove_all(TtyFolder() / tty);
        std::filesystem::remove(DevFolder() / tty);
        if (!a.byId.empty()) std::filesystem::remove(DevFolder() / "serial" / "by-id" / a.byId);
        std::filesystem::remove(DevFolder() / "serial" / "by-path" / a.byPath);
    }
    // A built-in port the kernel found (a UART: its "type" is not 0).
    void BuiltIn(const std::string& tty) {
        std::filesystem::create_directories(TtyFolder() / tty);
        std::ofstream(TtyFolder() / tty / "type") << "4\n";
    }

    // Points the port names at this machine.
    void Use(CPortNames& names) const {
        names.SetTtyFolder(TtyFolderStr());
        names.SetDevFolder(DevFolderStr());
    }

private:
    std::filesystem::path UsbFolder(const Adapter& a) const {
        return m_root / "sys" / "devices" / "pci0000:00" / "usb1" / a.usb;
    }
    static void Link(const std::filesystem::path& link, const std::filesystem::path& target) {
        std::error_code ec;
        std::filesystem::remove(link, ec);
        std::filesystem::create_symlink(target, link);
    }
    static std::string Underscored(std::string text) {
        for (char& c : text)
            if (c == ' ') c = '_';
        return text;
    }

    std::filesystem::path m_root;
    std::vector<std::unique_ptr<Adapter>> m_adapters;
};
