#pragma once

// What the window journeys share: the fixture project, the fake's runs, and
// the user's steps through the device box, for tests that drive the policy
// window with the real driver and the fake tool (policywindowfixture.h).

#include "app_framework/utilities/fileutilities.h"
#include "policy_app/tests/fakekeltroveprogram.h"
#include "policy_app/tests/policyviewfixture.h"
#include "policy_app/tests/policywindowfixture.h"

#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLineEdit>
#include <QLockFile>
#include <QPushButton>
#include <QtTest>

#include <functional>

namespace journeytest {

const QString kFake = vxtest::FakeKeltroveProgram::path();
const QString kFixtureProject = QStringLiteral(SENTREL_TEST_DATA_DIR "/project");
const QString kProbeId = QStringLiteral("0123456789ABCDEF");
const QString kDefaultPolicy = QStringLiteral("policy/policy_multi_CM0_CM4.json");
const QString kDebugDisabledPolicy = QStringLiteral("policy/policy_multi_CM0_CM4_debug_disabled.json");

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QString canonical(const QString& path)
{
    return QFileInfo(path).canonicalFilePath();
}

// Chooses the fake's one probe with the keyboard.
inline bool selectProbe(windowtest::WindowFixture& fixture)
{
    QComboBox* probes = fixture.window->probeCombo();
    QTest::keyClick(probes, Qt::Key_Down);
    return probes->currentData().toString() == kProbeId;
}

// Picks target in the device box of the "Device and Policy" form with the
// keyboard; the family headers cannot be chosen.
inline bool chooseDevice(QComboBox* combo, const QString& target)
{
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < combo->count() && combo->currentText() != target; ++i)
        QTest::keyClick(combo, Qt::Key_Down);
    return combo->currentText() == target;
}

// Types text into a line edit and leaves it, which commits the field.
inline void typeAndLeave(QLineEdit* edit, const QString& text)
{
    edit->clear();
    QTest::keyClicks(edit, text);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
}

// The answer to the "Device and Policy" dialog: once the tool's device list
// has arrived, choose target, fill the project folder when given, press OK.
inline std::function<void(QDialog&)> deviceAndPolicyAnswer(const QString& target, const QString& folder = QString())
{
    return [target, folder](QDialog& dialog) {
        auto* devices = dialog.findChild<QComboBox*>(QStringLiteral("cbChooseDevice"));
        auto* folderEdit = dialog.findChild<QLineEdit*>(QStringLiteral("lePrjDir"));
        auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("bOK"));
        QVERIFY(devices && folderEdit && ok);
        QTRY_VERIFY_WITH_TIMEOUT(devices->isEnabled() && devices->count() > 0, windowtest::kTimeoutMs);
        QVERIFY(chooseDevice(devices, target));
        if (!folder.isEmpty())
            typeAndLeave(folderEdit, folder);
        QVERIFY(ok->isEnabled());
        QTest::mouseClick(ok, Qt::LeftButton);
    };
}

// A copy of the fixture project in the run's folder; empty when it failed.
inline QString copyProject(windowtest::TestRun& run, const QString& name = QStringLiteral("project"))
{
    const QString project = run.dir.filePath(name);
    return viewtest::copyTree(kFixtureProject, project) ? project : QString();
}

// The fake's runs of one sub-command, oldest first.
inline QList<QJsonObject> runsOf(const windowtest::TestRun& run, const QString& subCommand)
{
    QList<QJsonObject> runs;
    for (const QJsonObject& record : run.fake.records()) {
        if (vxtest::FakeKeltroveProgram::arguments(record).contains(subCommand))
            runs << record;
    }
    return runs;
}

// The policy file is held by the window's manager: no one else gets its lock.
inline bool lockIsHeld(const QString& policy)
{
    // Without waiting: a lock held by this very process (the window's) is
    // refused at once; one of a process that has ended would be taken over.
    const QString path = nimbar::config_toolkit::lockFilePath(canonical(policy));
    QLockFile lock(path);
    lock.setStaleLockTime(0);
    return QFileInfo::exists(path) && !lock.tryLock(0);
}

} // namespace journeytest
