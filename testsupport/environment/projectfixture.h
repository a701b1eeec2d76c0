#pragma once

#include "environment/installation/inimbarraenv.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// What the project-change and application-creation tests and the bench set
// up in a temporary folder `root`:
//
//   tools_3.1/            the shell folder (bash, the recording git wrapper,
//                         the system's make) and a tool "cfgtool" whose
//                         programs have make targets for "nbk.mk" and "app.mk"
//   repos/<name>.git      bare repositories, each tagged release-v1.0.0:
//     B                   a library that needs C (dependencies manifest)
//     C                   a library with "export/" content
//     TARGET_KIT_A        a BSP: props.json, bsp.mk, KIT_A.mk, deps/C.nbkx
//                         and "hostname", a link to /etc/hostname
//     tmpl                an application template: a combined application
//                         (data version 2) whose Makefile answers
//                         get_app_info with TARGET=KIT_A, deps/B.nbk,
//                         ".nbkLaunchConfigs" and bsps/TARGET_KIT_A
//   manifests/            super, board, middleware, app and dependencies
//                         manifests naming those repositories by file: URL
//                         (release-v1.0.0 each, C also latest-v1.X, which
//                         B release-v1.0.0 needs);
//                         VxRemoteManifestOverride points at the super-manifest
//   home, global, offline, lcs, gitconfig   the per-user folders, set in
//                         the environment variables the library reads
//
// Every method aborts the program (qFatal) when it cannot write.
class ProjectFixture
{
public:
    struct EnvDeleter
    {
        void operator()(INimbarraEnv* env) const;
    };
    using EnvPtr = std::unique_ptr<INimbarraEnv, EnvDeleter>;

    explicit ProjectFixture(const QString& root);
    // Unsets the environment variables build() set.
    ~ProjectFixture();

    void build();
    QString root() const { return m_root; }
    QString toolsDir() const;
    QString barePath(const QString& name) const;
    QString repoUrl(const QString& name) const;
    QString commitOf(const QString& name, const QString& revision) const;
    // The template's tree written as a plain folder at `folder`; `answer`
    // adds or replaces make answer variables.
    void writeTemplate(const QString& folder, const QMap<QString, QString>& answer = {}) const;
    // A combined application at `folder`: data version 2 (typed answer,
    // BSPs in "bsps") or 1 (untyped answer, BSPs beside the Makefile),
    // "TARGET=<target>", BSP folders TARGET_KIT_A and TARGET_KIT_B, and
    // `files` (relative path to content) added.
    // `answer` adds or replaces make answer variables.
    void writeApplication(const QString& folder, int dataVersion, const QString& target = QStringLiteral("KIT_A"),
                          const QMap<QString, QByteArray>& files = {},
                          const QMap<QString, QString>& answer = {}) const;
    // A reference line "<url>#<commit>#$$LOCAL$$/<name>" for a repository.
    QByteArray localReference(const QString& name, const QString& commit = QStringLiteral("release-v1.0.0")) const;

    // An environment from the factory with the fixture's tools folder and
    // the manifests and (`withTools`) the tools loaded, in direct mode;
    // null when a load failed.
    EnvPtr createEnv(bool withTools = true) const;
    // Loads the application in `folder` synchronously; false on failure.
    static bool loadApplication(INimbarraEnv& env, const QString& folder);

    // Every path below `folder` (relative, folders ending in "/", ".git"
    // folders not entered) with a digest of each file's bytes.
    static QMap<QString, QString> snapshot(const QString& folder);
    // The paths whose entry differs between two snapshots, sorted.
    static QStringList changedPaths(const QMap<QString, QString>& before, const QMap<QString, QString>& after);
    // Reads a file whole ("" when it cannot be read).
    static QByteArray readFile(const QString& path);

private:
    void buildRepository(const QString& name, const QMap<QString, QByteArray>& files) const;
    QString writeFile(const QString& path, const QByteArray& content) const;

    QString m_root;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
