#include "mainwindow/ChromaSync.h"

ChromaSync::ChromaSync(Receiver toFirstPage) : m_toFirstPage(std::move(toFirstPage)) {}

ChromaSync::~ChromaSync() { stopBridge(); }

void ChromaSync::setLibrary(const std::string& name) {
    stopBridge();
    m_bridge.reset();
    m_library = name;
}

bool ChromaSync::bridgeActive() const { return m_bridge && m_bridge->active(); }

bool ChromaSync::startBridge() {
    if (!m_bridge) m_bridge = std::make_unique<devicelink::ChromaBridge>(m_toFirstPage, m_library);
    m_bridge->follow(true);
    return m_bridge->active();
}

void ChromaSync::stopBridge() {
    if (m_bridge) m_bridge->Stop();
}
