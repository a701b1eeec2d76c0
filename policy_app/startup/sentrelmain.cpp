/*
 * Starts the policy configurator: runSentrel creates the application, opens the log, sets the
 * identity, reads the command line, builds the configuration, its manager, the Keltrove controller
 * and the main window, then runs the event loop. Locals are declared in dependency order, so they
 * are destroyed in reverse, window first and application last. An exception escaping setup or the
 * event loop is shown in a dialog and ends the program with 1.
 */
#include "policy_app/startup/sentrelmain.h"

#include "app_framework/vxapplication.h"
#include "app_framework/vxorganization.h"
#include "app_framework/windows/vxdialogs.h"
#include "configurator_core/log/vxlog.h"
#include "configurator_core/log/vxlogcategory.h"
#include "configurator_core/log/vxlogfolder.h"
#include "configurator_core/notices/vxicons.h"
#include "configurator_core/values/asciionly.h"
#include "configurator_core/values/vxversion.h"
#include "policy_app/keltrove/keltrovecontroller.h"
#include "policy_app/startup/vxsecuritycommandlineparser.h"
#include "policy_app/window/vxsecuritymainwindow.h"
#include "policy_model/vxconfigmanager.h"
#include "policy_model/vxconfiguration.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <exception>
#include <memory>

namespace nimbar {
namespace security {

using config_toolkit::IVxLog;
using config_toolkit::VxApplication;
using config_toolkit::VxError;
using config_toolkit::VxLog;
using config_toolkit::VxLogFolder;
using config_toolkit::VxVersion;

namespace {

// The maker's web domain (a placeholder until the real one is known).
const QString kOrganizationDomain = QStringLiteral("tessaro-technologies.example");

const QString& startingYearText()
{
    // Translated once, at the first call, and kept; translators installed later do not change it.
    static const QString year = QApplication::translate("QApplication", "2018");
    return year;
}

} // namespace

IVxLog* setUpLogFile()
{
    VxLog& log = VxLog::instance();
    const QString base = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    const QString folder = VxLogFolder::defaultPath(base);
    const VxError prepared = VxLogFolder::prepare(folder, QDateTime::currentDateTime());
    // A folder that cannot be prepared is only reported; the log is still returned, without a
    // file, so start-up continues.
    if (prepared.isFailure()) {
        qCWarning(config_toolkit::lcLocal).noquote() << prepared.message();
        return &log;
    }
    const QString path = QDir(folder).filePath(
        VxLogFolder::logFileName(base, QDateTime::currentDateTime(), QCoreApplication::applicationPid()));
    log.setLogFile(path);
    // Logged with forward slashes whatever the platform.
    qCInfo(config_toolkit::lcLocal).noquote() << QStringLiteral("Log file=") + QDir::fromNativeSeparators(path);
    return &log;
}

void setApplicationIdentity(const QString& name, int major, int minor, int patch, int build, const QIcon& icon,
                            const QString& startingYear)
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    QLocale::setDefault(locale);
    QCoreApplication::setApplicationName(config_toolkit::asciiOnly(name));
    // The application name above is ASCII only, so the name as given is kept in this property.
    qApp->setProperty("unsafeApplicationName", name);
    const VxVersion version(major, minor, patch, build);
    QGuiApplication::setApplicationDisplayName(QStringLiteral("%1 %2").arg(name, version.toString(false)));
    QCoreApplication::setOrganizationDomain(kOrganizationDomain);
    QCoreApplication::setOrganizationName(config_toolkit::organizationName());
    QCoreApplication::setApplicationVersion(version.toString(true));
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
    // Removes the "?" button from dialog title bars.
    QCoreApplication::setAttribute(Qt::AA_DisableWindowContextHelpButton);
    QApplication::setFont(QApplication::font("QMenu"));
    qApp->setProperty("startingYear", startingYear);
}

int runSentrel(int& argc, char** argv)
{
    // This attribute only takes effect when set before the application object is constructed.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    // Created outside the try block, so it outlives every object made inside it.
    auto application = std::make_unique<VxApplication>(argc, argv);
    IVxLog* log = setUpLogFile();
    try {
        // Only the build part of the version read by fromPropsJson for the executable's folder is
        // used; major, minor and patch are fixed below.
        const int build = VxVersion::fromPropsJson(QCoreApplication::applicationDirPath()).value().build();
        setApplicationIdentity(QStringLiteral("Sentrel"), 1, 40, 0, build,
                               config_toolkit::resourceIcon(QStringLiteral(":/images/icon")), startingYearText());

        // Constructed after the identity is set, since its base reads the application name.
        VxSecurityCommandLineParser parser;
        parser.process(*application, false);

        // The configuration and its manager point at each other; both live until the window,
        // declared later, has been destroyed.
        VxConfiguration configuration(1, 40, 0);
        VxConfigManager manager(&configuration);
        configuration.setConfigManager(&manager);
        KeltroveController controller;
        controller.setLogger(log);
        VxSecurityMainWindow window(&manager, &controller);
        window.setLogLocation(log->logFilePath());
        window.initialize(application.get(), parser, false);
        window.show();
        return application->exec();
    } catch (const std::exception& e) {
        config_toolkit::VxDialogs::instance().critical(
            nullptr, QGuiApplication::applicationDisplayName(),
            QCoreApplication::translate("Sentrel", "Unhandled exception: %1").arg(QString::fromUtf8(e.what())));
        return 1;
    }
}

} // namespace security
} // namespace nimbar
