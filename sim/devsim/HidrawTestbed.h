#pragma once

#include "sim/SimBackend.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;

// The controllers of one SimBackend as USB HID devices with hidraw nodes in a
// umockdev testbed, so that an unmodified program run under the testbed's
// preload reaches them through hidapi, hidraw and libudev as it reaches a real
// card. Every plug event of the backend adds or removes the sysfs tree and
// the node and raises the uevent; reports written to a node go to the
// emulation, its replies come back one report per read. A controller that
// leaves the bus fails reads on its node with EIO and writes with ENODEV.
namespace sim::devsim {

class HidrawTestbed {
public:
    // Creates the testbed (it sets UMOCKDEV_DIR for the programs started
    // later) and follows `backend`'s plug events until destroyed. Must come
    // before anything in this process opens a udev monitor. With a
    // `recordFolder`, each node's reads and writes go to hidrawN.script there,
    // in the format of `umockdev-record -s`, for umockdev-run to replay.
    explicit HidrawTestbed(SimBackend& backend, std::string recordFolder = {});
    ~HidrawTestbed();
    HidrawTestbed(const HidrawTestbed&) = delete;
    HidrawTestbed& operator=(const HidrawTestbed&) = delete;

    // The testbed's root folder, for UMOCKDEV_DIR.
    std::string rootFolder() const;
    // Makes the testbed hold exactly the backend's controllers now: a node
    // for each new one, none for one gone, a fresh node for one whose product
    // ID changed (it re-enumerated). Plug events call it; so does the control
    // socket after each request, so that its answer comes after the uevent.
    void mirror();

    struct Node;

private:
    std::shared_ptr<Node> addNode(const PluggedDevice& device);
    void removeNode(Node& node);
    void addForeignDevice();

    SimBackend& m_backend;
    std::string m_recordFolder;
    UMockdevTestbed* m_testbed = nullptr;
    std::mutex m_mutex;
    int m_nextNode = 100;  // high numbers: a missing node must not fall through to a real /dev/hidrawN
    std::map<std::string, std::shared_ptr<Node>> m_nodes;  // by the controller's sim path
    // Nodes of controllers that left: programs may still hold them open.
    std::vector<std::shared_ptr<Node>> m_retired;
    std::unique_ptr<hid::PlugWatch> m_watch;
};

}  // namespace sim::devsim
