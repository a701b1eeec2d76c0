/*
 * Builds a synthetic catalogue in memory as XML manifest texts (boards, middleware, apps,
 * dependencies) plus a JSON capability list. Group index i picks its kind by i % 3 (board,
 * library, app), and each group gets kVersions version entries from versions(). Library indices
 * are gathered before the main loop, so dependency entries can name libraries with later indices.
 * `items` counts the version entries written.
 */
#include "testsupport/environment/manifestgenerator.h"

#include <QList>
#include <QString>

#include <algorithm>

namespace {

// Version numbers run 0 to kVersions - 1. commit() gives the last of them the "latest" commit
// name.
constexpr int kVersions = 10;

QByteArray groupId(int index)
{
    static const char* const kinds[] = {"board", "lib", "app"};
    // The kind comes from index % 3, and the number is zero-padded to six digits. For example, 4
    // gives "lib-000004" and 12 gives "board-000012". Longer numbers are not cut.
    return QByteArray(kinds[index % 3]) + '-' + QByteArray::number(index).rightJustified(6, '0');
}

QByteArray uri(int index)
{
    return "https://git.example.invalid/content/" + groupId(index) + ".git";
}

QByteArray commit(int version)
{
    // Version 9 gets "latest-v1.X", although its <num> is still "1.9.0". Version 3 gets
    // "release-v1.3.0".
    return version == kVersions - 1 ? QByteArray("latest-v1.X") : "release-v1." + QByteArray::number(version) + ".0";
}

QByteArray versions(int index, const QByteArray& perVersionAttribute)
{
    QByteArray out = "    <versions>\n";
    for (int v = 0; v < kVersions; ++v) {
        out += "      <version flow_version=\"1.0,2.0\"";
        // Versions 1, 5 and 9 carry a minimum tools version.
        if (v % 4 == 1)
            out += " tools_min_version=\"1.0\"";
        // Versions 0, 3, 6 and 9 carry the per-version attribute, with values cap_v0, cap_v3 and
        // so on. An empty name leaves it out entirely.
        if (!perVersionAttribute.isEmpty() && v % 3 == 0)
            out += " " + perVersionAttribute + "=\"cap_v" + QByteArray::number(v) + "\"";
        out += ">\n        <num>1." + QByteArray::number(v) + ".0</num>\n        <commit>" + commit(v)
            + "</commit>\n        <desc>Version " + QByteArray::number(v) + " of " + groupId(index)
            + "</desc>\n      </version>\n";
    }
    return out + "    </versions>\n";
}

} // namespace

GeneratedManifests generateManifests(int itemCount, bool invalidTokens)
{
    GeneratedManifests out;
    // Rounds down and makes at least one group. An itemCount of 25 gives 2 groups and 20 items,
    // and 0 gives 1 group and 10 items, so `items` can differ from itemCount.
    const int groups = std::max(1, itemCount / kVersions);
    // The leading space makes the invalid name a separate token in the capability list.
    const QByteArray invalid = invalidTokens ? QByteArray(" 9invalid") : QByteArray();
    out.boards = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<boards version=\"2.0\">\n";
    out.middleware = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<middleware version=\"2.0\">\n";
    out.apps = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<apps version=\"2.0\">\n";
    out.dependencies = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dependencies version=\"2.0\">\n";

    QList<int> libraries;
    for (int i = 0; i < groups; ++i) {
        if (i % 3 == 1)
            libraries.append(i);
    }
    for (int i = 0; i < groups; ++i) {
        const QByteArray id = groupId(i);
        const QByteArray n = QByteArray::number(i);
        switch (i % 3) {
        case 0:
            // The token uart_<i % 50> always names one of the 50 capabilities written at the end.
            out.boards += "  <board default_location=\"shared\">\n    <id>" + id + "</id>\n    <board_uri>" + uri(i)
                + "</board_uri>\n    <category>Kits</category>\n    <name>Board " + n
                + "</name>\n    <summary>A board</summary>\n    <prov_capabilities>bsp_gen4 kit_" + n + " uart_"
                + QByteArray::number(i % 50) + invalid + "</prov_capabilities>\n    <description>Board " + n
                + " for tests</description>\n    <chips>\n      <mcu>MCU" + QByteArray::number(i % 17)
                + "</mcu>\n      <radio>R1</radio>\n    </chips>\n" + versions(i, "prov_capabilities_per_version")
                + "  </board>\n";
            out.items += kVersions;
            break;
        case 1:
            // Only groups 1, 31, 61 and so on get type "device_data". All other libraries get an
            // empty type.
            out.middleware += "  <middleware type=\"" + QByteArray(i % 30 == 1 ? "device_data" : "")
                + "\">\n    <name>Library " + n + "</name>\n    <id>" + id + "</id>\n    <uri>" + uri(i)
                + "</uri>\n    <desc>Library " + n
                + " for tests</desc>\n    <category>Libraries</category>\n    <req_capabilities>[bsp_gen3, bsp_gen4] "
                  "uart_"
                + QByteArray::number(i % 50) + invalid + "</req_capabilities>\n    <prov_capabilities>lib_" + n
                + "</prov_capabilities>\n" + versions(i, "req_capabilities_per_version") + "  </middleware>\n";
            out.items += kVersions;
            break;
        default:
            out.apps += "  <app keywords=\"demo, app" + n + "\">\n    <name>App " + n + "</name>\n    <id>" + id
                + "</id>\n    <uri>" + uri(i) + "</uri>\n    <description>App " + n
                + "</description>\n    <req_capabilities>bsp_gen4" + invalid
                + "</req_capabilities>\n    <category>Examples</category>\n"
                + versions(i, "req_capabilities_per_version") + "  </app>\n";
            out.items += kVersions;
            break;
        }
        // Boards never depend on anything. The empty check also keeps the modulo below from
        // dividing by zero.
        if (i % 3 == 0 || libraries.isEmpty())
            continue;
        // A fifth of the versions depend on two versions of other libraries.
        for (int v = 0; v < kVersions; v += 5) {
            // The picks wrap around the library list, so a and b can be the same library, or the
            // depender itself. With libraries {1}, group 1 depends twice on lib-000001.
            const int a = libraries.at((i + 1) % libraries.size());
            const int b = libraries.at((i + 7) % libraries.size());
            // The second dependee's commit is mirrored. For v = 0 it gets latest-v1.X, and for v =
            // 5 it gets release-v1.4.0.
            out.dependencies += "  <depender>\n    <id>" + id
                + "</id>\n    <versions>\n      <version>\n        <commit>" + commit(v)
                + "</commit>\n        <dependees>\n          <dependee><id>" + groupId(a) + "</id><commit>" + commit(v)
                + "</commit></dependee>\n          <dependee><id>" + groupId(b) + "</id><commit>" + commit(9 - v)
                + "</commit></dependee>\n        </dependees>\n      </version>\n"
                  "    </versions>\n  </depender>\n";
        }
    }
    out.boards += "</boards>\n";
    out.middleware += "</middleware>\n";
    out.apps += "</apps>\n";
    out.dependencies += "</dependencies>\n";

    out.capabilities = "{\n  \"capabilities\": [\n";
    // Writes tokens uart_0 to uart_49, with a comma before every entry except the first.
    for (int i = 0; i < 50; ++i) {
        out.capabilities += QByteArray(i ? ",\n" : "") + "    {\"name\": \"UART " + QByteArray::number(i)
            + "\", \"token\": \"uart_" + QByteArray::number(i)
            + "\", \"category\": \"Serial\", \"description\": \"A UART\", \"types\": [\"kit\", \"chip\"]}";
    }
    out.capabilities += "\n  ]\n}\n";
    return out;
}
