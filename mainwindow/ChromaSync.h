#pragma once

#include "devicecontrol/Encoding.h"
#include "devicelink/ChromaBridge.h"

#include <functional>
#include <memory>
#include <string>

// The program's one Chroma bridge, shared by both editor pages: either page's
// preview starts it when its set follows Chroma and stops it when it does not,
// and whichever page started it, the colours go to `toFirstPage`. A second page
// that syncs finds the bridge active and leaves it listening for the first.
class ChromaSync : public devicecontrol::ChromaHost {
public:
    using Receiver = std::function<void(const devicelink::ChromaColours&)>;

    explicit ChromaSync(Receiver toFirstPage);
    ~ChromaSync() override;
    ChromaSync(const ChromaSync&) = delete;
    ChromaSync& operator=(const ChromaSync&) = delete;

    // The broadcast library the bridge loads (tests use a stand-in); stops a running bridge.
    void setLibrary(const std::string& name);

    bool bridgeActive() const override;
    bool startBridge() override;
    void stopBridge() override;

private:
    Receiver m_toFirstPage;
    std::string m_library = devicelink::kChromaLibraryName;
    std::unique_ptr<devicelink::ChromaBridge> m_bridge;
};
