#pragma once

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

/// Writes manifest files; INimbarraEnv::createManifestWriter hands one out.
///
/// Placeholder: the operations come with the manifest-writing work. Declared
/// here so that the environment interface can return an owned writer.
class IManifestWriter
{
public:
    virtual ~IManifestWriter() = default;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
