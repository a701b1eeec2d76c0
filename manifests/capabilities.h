#pragma once

#include "manifests/capabilitydef.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

// A set of capability terms read from capability texts: a name, or the
// alternatives of one "[a, b]" group joined as "a,b". Never changes after
// construction; copies share their data.
class Capabilities
{
public:
    virtual ~Capabilities();

    // Whether the provided side of the pair meets the required side. With a
    // non-empty `types`, only alternatives whose definition names one of the
    // types count; a term without such an alternative is skipped.
    virtual bool match(const Capabilities& other, const QStringList& types,
                       const QVector<CapabilityDef>& definitions) const = 0;
    virtual const QSet<QString>& provided() const = 0;
    virtual const QSet<QString>& required() const = 0;
    virtual QString text() const = 0;
    virtual bool hasAny() const = 0;
    // The numbers N of the names "bsp_genN" in the terms, ascending, each once.
    virtual QVector<int> bspGenerations() const = 0;

    QStringList invalidTokens() const { return m_invalidTokens; }
    bool equals(const Capabilities& other) const;

protected:
    Capabilities() = default;
    explicit Capabilities(const QVector<QString>& texts);

    // The matching rule on explicit required and provided term sets.
    static bool matchTerms(const QSet<QString>& required, const QSet<QString>& provided, const QStringList& types,
                           const QVector<CapabilityDef>& definitions);
    // Terms sorted case-sensitively.
    QStringList sortedTerms() const;
    QVector<int> generationsOfTerms() const;
    // Shared empty sets: one that consumers hand out as provided terms, one
    // that providers hand out as required terms.
    static const QSet<QString>& emptyProvidedTerms();
    static const QSet<QString>& emptyRequiredTerms();

    QStringList m_invalidTokens;
    QSet<QString> m_terms;
};

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
