/*
 * The provided side of a capability pair. Its terms are the provided set and its required set is
 * the shared empty one, so match checks the other side's requirements against its own terms.
 */
#include "manifests/capabilitiesprovider.h"

#include <QCoreApplication>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

CapabilitiesProvider::CapabilitiesProvider(const QVector<QString>& texts)
    : Capabilities(texts)
{ }

bool CapabilitiesProvider::match(const Capabilities& other, const QStringList& types,
                                 const QVector<CapabilityDef>& definitions) const
{
    // The arguments are reversed relative to the consumer: the other side's required terms against
    // this side's terms.
    return matchTerms(other.required(), m_terms, types, definitions);
}

const QSet<QString>& CapabilitiesProvider::provided() const
{
    return m_terms;
}

const QSet<QString>& CapabilitiesProvider::required() const
{
    return emptyRequiredTerms();
}

QString CapabilitiesProvider::text() const
{
    // Terms are not bracketed, so the alternatives "a,b" read the same as two single terms a and
    // b.
    return QCoreApplication::translate("Capabilities", "Provided capabilities: %1")
        .arg(sortedTerms().join(QLatin1Char(',')));
}

bool CapabilitiesProvider::hasAny() const
{
    return !m_terms.isEmpty();
}

QVector<int> CapabilitiesProvider::bspGenerations() const
{
    return generationsOfTerms();
}

const CapabilitiesProvider& emptyCapabilitiesProvider()
{
    static const CapabilitiesProvider empty;
    return empty;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
