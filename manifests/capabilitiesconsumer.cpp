/*
 * The required side of a capability pair. Its terms are the required set and it provides the
 * shared empty set, so match checks its requirements against the other side's provided terms.
 */
#include "manifests/capabilitiesconsumer.h"

#include <QCoreApplication>

namespace tessaro {
namespace nbk {
namespace nbkqueryapi {

CapabilitiesConsumer::CapabilitiesConsumer(const QVector<QString>& texts)
    : Capabilities(texts)
{ }

bool CapabilitiesConsumer::match(const Capabilities& other, const QStringList& types,
                                 const QVector<CapabilityDef>& definitions) const
{
    // Against another consumer, the provided set is empty, so this is true only when this consumer
    // has no terms.
    return matchTerms(m_terms, other.provided(), types, definitions);
}

const QSet<QString>& CapabilitiesConsumer::provided() const
{
    return emptyProvidedTerms();
}

const QSet<QString>& CapabilitiesConsumer::required() const
{
    return m_terms;
}

QString CapabilitiesConsumer::text() const
{
    QStringList terms = sortedTerms();
    // Each term is bracketed, so the alternatives "a,c" show as "[a,c]".
    for (QString& term : terms)
        term = QLatin1Char('[') + term + QLatin1Char(']');
    return QCoreApplication::translate("Capabilities", "Required capabilities: %1").arg(terms.join(QLatin1Char(',')));
}

bool CapabilitiesConsumer::hasAny() const
{
    return !m_terms.isEmpty();
}

QVector<int> CapabilitiesConsumer::bspGenerations() const
{
    return generationsOfTerms();
}

const CapabilitiesConsumer& emptyCapabilitiesConsumer()
{
    // It has no terms, so hasAny is false and match is always true.
    static const CapabilitiesConsumer empty;
    return empty;
}

} // namespace nbkqueryapi
} // namespace nbk
} // namespace tessaro
