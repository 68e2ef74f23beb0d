#pragma once

// A home of its own for a benchmark that runs the programs against a devsim
// daemon: HOME, the XDG folders and the daemon's socket, never the user's.
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

namespace bench {

class ScratchHome {
public:
    ScratchHome() {
        const QString runtime = m_home.path() + "/runtime";
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_environment.insert("HOME", m_home.path());
        m_environment.insert("XDG_CONFIG_HOME", m_home.path() + "/config");
        m_environment.insert("XDG_RUNTIME_DIR", runtime);
        m_socketPath = runtime + "/devsim.sock";
        m_environment.insert("LUMENSTRA_HID", "devsim:" + m_socketPath);
    }

    const QProcessEnvironment& environment() const { return m_environment; }
    const QString& socketPath() const { return m_socketPath; }

private:
    QTemporaryDir m_home;
    QProcessEnvironment m_environment = QProcessEnvironment::systemEnvironment();
    QString m_socketPath;
};

}  // namespace bench
