#include "sim/devsim/HidrawTestbed.h"

#include <umockdev.h>

#include <linux/hidraw.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <iostream>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace sim::devsim {

namespace {

// One vendor-defined collection of 64-byte input and output reports without
// report IDs, as the controllers describe themselves.
constexpr std::array<std::uint8_t, 27> kControllerDescriptor = {
    0x06, 0x00, 0xFF,        // usage page 0xff00
    0x09, 0x01,              // usage 1
    0xA1, 0x01,              // application collection
    0x09, 0x01, 0x15, 0x00,  // usage 1, logical minimum 0
    0x26, 0xFF, 0x00,        // logical maximum 255
    0x75, 0x08, 0x95, 0x40,  // 64 fields of 8 bits
    0x81, 0x02,              // input
    0x09, 0x01, 0x91, 0x02,  // usage 1, output
    0xC0, 0x00, 0x00};
constexpr std::size_t kControllerDescriptorSize = 25;

// A boot keyboard's descriptor head: generic desktop page, keyboard usage.
constexpr std::array<std::uint8_t, 10> kKeyboardDescriptor = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01,
                                                              0x05, 0x07, 0x81, 0x02};

constexpr const char* kUsbRoot = "/devices/pci0000:00/0000:00:14.0/usb1";
constexpr int kHidrawMajor = 240;

std::string hex(std::span<const std::uint8_t> bytes) {
    std::string text;
    char digits[3];
    for (std::uint8_t byte : bytes) {
        std::snprintf(digits, sizeof digits, "%02X", byte);
        text += digits;
    }
    return text;
}

std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value & 0xFFFF);
    return text;
}

struct DeviceTree {
    std::string description;  // for umockdev_testbed_add_from_string
    std::vector<std::string> syspaths;  // /sys/devices/..., leaf first
};

struct UsbIdentity {
    std::uint16_t vendorId;
    std::uint16_t productId;
    std::string manufacturer;
    std::string product;
    std::string serial;
};

// The four levels hidapi and libudev walk: USB device, interface, HID device
// (its uevent and report descriptor) and the hidraw node linked to it.
DeviceTree deviceTree(const std::string& usbName, int node, const UsbIdentity& identity,
                      std::span<const std::uint8_t> descriptor) {
    const std::string usb = std::string(kUsbRoot) + "/" + usbName;
    const std::string interface = usb + "/" + usbName + ":1.0";
    char hidName[32];
    std::snprintf(hidName, sizeof hidName, "0003:%04X:%04X.%04X", identity.vendorId, identity.productId, node);
    const std::string hidDevice = interface + "/" + hidName;
    const std::string hidraw = hidDevice + "/hidraw/hidraw" + std::to_string(node);
    char hidId[32];
    std::snprintf(hidId, sizeof hidId, "0003:%08X:%08X", identity.vendorId, identity.productId);
    const std::string name = identity.manufacturer + " " + identity.product;

    std::string text;
    text += "P: " + usb + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n";
    text += "A: idVendor=" + hex4(identity.vendorId) + "\nA: idProduct=" + hex4(identity.productId) + "\n";
    text += "A: manufacturer=" + identity.manufacturer + "\nA: product=" + identity.product + "\n";
    text += "A: serial=" + identity.serial + "\nA: bcdDevice=0100\nA: busnum=1\nA: devnum=" +
            std::to_string(node) + "\n\n";
    text += "P: " + interface + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nA: bInterfaceNumber=00\n\n";
    text += "P: " + hidDevice + "\nE: SUBSYSTEM=hid\nE: HID_ID=" + hidId + "\nE: HID_NAME=" + name +
            "\nE: HID_UNIQ=" + identity.serial + "\nH: report_descriptor=" + hex(descriptor) + "\n\n";
    text += "P: " + hidraw + "\nE: SUBSYSTEM=hidraw\nE: DEVNAME=/dev/hidraw" + std::to_string(node) +
            "\nA: dev=" + std::to_string(kHidrawMajor) + ":" + std::to_string(node) + "\nL: device=../../../" +
            hidName + "\nN: hidraw" + std::to_string(node) + "\n\n";
    // The testbed names devices by their path under /sys.
    return {text, {"/sys" + hidraw, "/sys" + hidDevice, "/sys" + interface, "/sys" + usb}};
}

bool addTree(UMockdevTestbed* testbed, const DeviceTree& tree) {
    GError* error = nullptr;
    if (umockdev_testbed_add_from_string(testbed, tree.description.c_str(), &error)) return true;
    std::cerr << "devsim: cannot add a device to the testbed: " << (error ? error->message : "?") << "\n";
    if (error) g_error_free(error);
    return false;
}

}  // namespace

// One controller's hidraw node: the emulated device behind it, the replies
// waiting for each program that opened it (hidraw hands every opener its own
// copy of each report), and the pty the preload puts behind the node, whose
// readability tells a program's poll() that a report waits.
struct HidrawTestbed::Node {
    using Queue = std::deque<std::array<std::uint8_t, kRecordSize>>;

    std::string simPath;
    std::uint16_t productId = 0;
    std::string devnode;                // "/dev/hidrawN"
    std::vector<std::string> syspaths;  // /sys/devices/..., leaf first
    UMockdevIoctlBase* handler = nullptr;
    std::unique_ptr<hid::Device> device;
    std::thread reader;
    std::atomic<bool> stopping{false};

    std::mutex mutex;
    int masterFd = -1;  // the testbed's end of the pty; not ours to close
    int slaveFd = -1;   // our own opening of the node's end, to drain wake bytes
    std::map<UMockdevIoctlClient*, Queue> queues;  // one per opening
    std::size_t wakeBytes = 0;  // the longest queue's length: poll() is true while a report waits
    bool gone = false;
    std::FILE* script = nullptr;  // the node's reads and writes in umockdev's script format, when recorded

    // One script line: "r" or "w", the milliseconds since the last one (0:
    // replay at once), the bytes with those below 32 and '^' escaped as umockdev does.
    void recordLocked(char operation, const std::uint8_t* bytes, std::size_t length) const {
        if (!script) return;
        std::string line{operation, ' ', '0', ' '};
        for (std::size_t i = 0; i < length; ++i) {
            if (bytes[i] < 32) {
                line += '^';
                line += static_cast<char>(bytes[i] + 64);
            } else if (bytes[i] == '^') {
                line += "^`";
            } else {
                line += static_cast<char>(bytes[i]);
            }
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), script);
        std::fflush(script);
    }

    void matchWakeBytesLocked() {
        std::size_t longest = 0;
        for (const auto& [client, queue] : queues) longest = std::max(longest, queue.size());
        char byte = 'r';
        for (; wakeBytes < longest && masterFd >= 0; ++wakeBytes)
            if (::write(masterFd, &byte, 1) != 1) break;
        for (; wakeBytes > longest && slaveFd >= 0; --wakeBytes)
            if (::read(slaveFd, &byte, 1) != 1) break;
    }
    // Gone for good: one byte more than any queue, never drained, keeps poll() true.
    void leaveLocked() {
        gone = true;
        queues.clear();
        if (masterFd >= 0) [[maybe_unused]] const ssize_t n = ::write(masterFd, "x", 1);
    }

    void runReader() {
        std::array<std::uint8_t, kReportSize> report{};
        while (!stopping) {
            const int length = device->read(report, std::chrono::seconds(1));
            if (length < 0) return;
            if (length == 0) continue;
            std::array<std::uint8_t, kRecordSize> record{};
            std::copy_n(report.begin() + 1, std::min<std::size_t>(static_cast<std::size_t>(length) - 1, kRecordSize),
                        record.begin());
            std::lock_guard lock(mutex);
            if (gone) return;
            for (auto& [client, queue] : queues) queue.push_back(record);
            matchWakeBytesLocked();
        }
    }

    static void onClientConnected(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
        Node& node = *static_cast<Node*>(data);
        g_signal_connect(client, "notify::connected", G_CALLBACK(onClientClosed), data);
        std::lock_guard lock(node.mutex);
        if (!node.gone) node.queues[client];
    }

    static void onClientClosed(UMockdevIoctlClient* client, GParamSpec*, gpointer data) {
        Node& node = *static_cast<Node*>(data);
        if (umockdev_ioctl_client_get_connected(client)) return;
        std::lock_guard lock(node.mutex);
        node.queues.erase(client);
        if (!node.gone) node.matchWakeBytesLocked();
    }

    // hidraw hands the device's report alone, without the report ID byte.
    static gboolean onRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
        Node& node = *static_cast<Node*>(data);
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
        std::lock_guard lock(node.mutex);
        if (node.gone) {
            umockdev_ioctl_client_complete(client, -1, EIO);
            return TRUE;
        }
        Queue& queue = node.queues[client];
        if (queue.empty()) {
            umockdev_ioctl_client_complete(client, -1, EAGAIN);
            return TRUE;
        }
        std::array<std::uint8_t, kRecordSize> record = queue.front();
        queue.pop_front();
        node.matchWakeBytesLocked();
        const int length = std::min(arg->data_len, static_cast<int>(kRecordSize));
        umockdev_ioctl_data_update(arg, 0, record.data(), length);
        node.recordLocked('r', record.data(), static_cast<std::size_t>(length));
        umockdev_ioctl_client_complete(client, length, 0);
        return TRUE;
    }

    // The program writes the report ID byte first; the emulation takes the whole report.
    static gboolean onWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
        Node& node = *static_cast<Node*>(data);
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
        std::lock_guard lock(node.mutex);
        if (node.gone || !node.device) {
            umockdev_ioctl_client_complete(client, -1, ENODEV);
            return TRUE;
        }
        if (arg->data_len <= 0 || arg->data_len > static_cast<int>(kReportSize)) {
            umockdev_ioctl_client_complete(client, -1, EINVAL);
            return TRUE;
        }
        const int written =
            node.device->write(std::span<const std::uint8_t>(arg->data, static_cast<std::size_t>(arg->data_len)));
        if (written < 0)
            umockdev_ioctl_client_complete(client, -1, arg->data[0] != 0 ? EINVAL : ENODEV);
        else {
            node.recordLocked('w', arg->data, static_cast<std::size_t>(written));
            umockdev_ioctl_client_complete(client, written, 0);
        }
        return TRUE;
    }

    // The report descriptor and the bus information, as hidapi's open asks for them.
    static gboolean onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
        Node& node = *static_cast<Node*>(data);
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
        const gulong request = umockdev_ioctl_client_get_request(client);
        auto answer = [&](const void* bytes, std::size_t size) {
            GError* error = nullptr;
            UMockdevIoctlData* target = umockdev_ioctl_data_resolve(arg, 0, size, &error);
            if (!target) {
                if (error) g_error_free(error);
                umockdev_ioctl_client_complete(client, -1, EFAULT);
                return;
            }
            umockdev_ioctl_data_update(target, 0, static_cast<guint8*>(const_cast<void*>(bytes)),
                                       static_cast<gint>(size));
            g_object_unref(target);
            umockdev_ioctl_client_complete(client, 0, 0);
        };
        {
            std::lock_guard lock(node.mutex);
            if (node.gone) {
                umockdev_ioctl_client_complete(client, -1, ENODEV);
                return TRUE;
            }
        }
        if (request == HIDIOCGRDESCSIZE) {
            const int size = static_cast<int>(kControllerDescriptorSize);
            answer(&size, sizeof size);
        } else if (request == HIDIOCGRDESC) {
            hidraw_report_descriptor descriptor{};
            descriptor.size = kControllerDescriptorSize;
            std::copy_n(kControllerDescriptor.begin(), kControllerDescriptorSize, descriptor.value);
            answer(&descriptor, sizeof descriptor);
        } else if (request == HIDIOCGRAWINFO) {
            hidraw_devinfo info{};
            info.bustype = 3;  // BUS_USB
            info.vendor = static_cast<__s16>(kVendorId);
            info.product = static_cast<__s16>(node.productId);
            answer(&info, sizeof info);
        } else {
            umockdev_ioctl_client_complete(client, -1, ENOTTY);
        }
        return TRUE;
    }
};

HidrawTestbed::HidrawTestbed(SimBackend& backend, std::string recordFolder)
    : m_backend(backend), m_recordFolder(std::move(recordFolder)) {
    m_testbed = umockdev_testbed_new();
    addForeignDevice();
    m_watch = m_backend.watch([this](const hid::PlugEvent& event) {
        if (event.kind == hid::PlugEvent::Kind::Arrival || event.kind == hid::PlugEvent::Kind::Removal) mirror();
    });
}

HidrawTestbed::~HidrawTestbed() {
    m_watch.reset();
    std::lock_guard lock(m_mutex);
    for (auto& [path, node] : m_nodes) removeNode(*node);
    // The handlers keep their nodes' addresses until the testbed drops them.
    g_object_unref(m_testbed);
    for (const auto& node : m_retired)
        if (node->handler) g_object_unref(node->handler);
    for (auto& [path, node] : m_nodes)
        if (node->handler) g_object_unref(node->handler);
}

std::string HidrawTestbed::rootFolder() const {
    gchar* root = umockdev_testbed_get_root_dir(m_testbed);
    std::string folder = root ? root : "";
    g_free(root);
    return folder;
}

void HidrawTestbed::mirror() {
    std::lock_guard lock(m_mutex);
    const std::vector<PluggedDevice> present = m_backend.devices();
    for (auto it = m_nodes.begin(); it != m_nodes.end();) {
        const auto same = std::find_if(present.begin(), present.end(), [&](const PluggedDevice& device) {
            return device.path == it->first && device.productId == it->second->productId;
        });
        if (same != present.end()) {
            ++it;
            continue;
        }
        removeNode(*it->second);
        m_retired.push_back(it->second);
        it = m_nodes.erase(it);
    }
    for (const PluggedDevice& device : present)
        if (!m_nodes.contains(device.path))
            if (auto node = addNode(device)) m_nodes.emplace(device.path, std::move(node));
}

std::shared_ptr<HidrawTestbed::Node> HidrawTestbed::addNode(const PluggedDevice& device) {
    bool denied = false;
    m_backend.inspect(device.id, [&](const EmulatedController& controller) { denied = controller.spec().denied; });
    const int number = m_nextNode++;
    auto node = std::make_shared<Node>();
    node->simPath = device.path;
    node->productId = device.productId;
    node->devnode = "/dev/hidraw" + std::to_string(number);

    // Everything answers before the device exists: adding it raises its add event.
    node->handler = umockdev_ioctl_base_new();
    g_signal_connect(node->handler, "client-connected", G_CALLBACK(Node::onClientConnected), node.get());
    g_signal_connect(node->handler, "handle-read", G_CALLBACK(Node::onRead), node.get());
    g_signal_connect(node->handler, "handle-write", G_CALLBACK(Node::onWrite), node.get());
    g_signal_connect(node->handler, "handle-ioctl", G_CALLBACK(Node::onIoctl), node.get());
    GError* error = nullptr;
    if (!umockdev_testbed_attach_ioctl(m_testbed, node->devnode.c_str(), node->handler, &error)) {
        std::cerr << "devsim: cannot serve " << node->devnode << ": " << (error ? error->message : "?") << "\n";
        if (error) g_error_free(error);
    }
    hid::OpenError openError = hid::OpenError::None;
    node->device = m_backend.open(device.path, openError);
    if (!m_recordFolder.empty()) {
        const std::string script = m_recordFolder + "/hidraw" + std::to_string(number) + ".script";
        node->script = std::fopen(script.c_str(), "we");
        if (!node->script) std::cerr << "devsim: cannot write " << script << "\n";
    }

    char usbName[32];
    std::snprintf(usbName, sizeof usbName, "1-%04d.%d", device.id, number);
    const DeviceTree tree = deviceTree(
        usbName, number,
        {kVendorId, device.productId, "devsim", device.bootLoader ? "LED controller boot loader" : "LED controller",
         "devsim-" + std::to_string(device.id)},
        std::span(kControllerDescriptor.data(), kControllerDescriptorSize));
    node->syspaths = tree.syspaths;
    if (!addTree(m_testbed, tree)) return node;

    const std::string nodeFile = rootFolder() + node->devnode;
    {
        std::lock_guard lock(node->mutex);
        node->masterFd = umockdev_testbed_get_dev_fd(m_testbed, node->devnode.c_str());
        node->slaveFd = ::open(nodeFile.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (node->masterFd < 0 || node->slaveFd < 0) std::cerr << "devsim: the testbed gave " << node->devnode << " no pty\n";
        termios settings{};
        if (node->slaveFd >= 0 && ::tcgetattr(node->slaveFd, &settings) == 0) {
            ::cfmakeraw(&settings);
            ::tcsetattr(node->slaveFd, TCSANOW, &settings);
        }
        // A node without the udev rule's permission: only root's override opens it.
        if (denied && node->slaveFd >= 0) ::fchmod(node->slaveFd, 0);
    }
    if (node->device) node->reader = std::thread([raw = node.get()] { raw->runReader(); });
    return node;
}

void HidrawTestbed::removeNode(Node& node) {
    {
        std::lock_guard lock(node.mutex);
        node.leaveLocked();
    }
    // The event first: a removed device's event is lost.
    if (!node.syspaths.empty()) umockdev_testbed_uevent(m_testbed, node.syspaths.front().c_str(), "remove");
    for (const std::string& syspath : node.syspaths) umockdev_testbed_remove_device(m_testbed, syspath.c_str());
    node.stopping = true;
    if (node.device) node.device->wake();
    if (node.reader.joinable()) node.reader.join();
    std::lock_guard lock(node.mutex);
    node.device.reset();
    if (node.slaveFd >= 0) ::close(node.slaveFd);
    node.slaveFd = -1;
    if (node.script) std::fclose(node.script);
    node.script = nullptr;
}

// A keyboard of another maker, as every machine has: the programs must pass over it.
void HidrawTestbed::addForeignDevice() {
    addTree(m_testbed, deviceTree("1-9", 99, {0x04D9, 0x1702, "Keymaker", "USB Keyboard", "KB0001"},
                                  kKeyboardDescriptor));
}

}  // namespace sim::devsim
