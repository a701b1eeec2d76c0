/*
 * Builds filled-in sample values of the Thrift-generated parameter, personality, location, route
 * and notice types for tests. Every field is set through its __set_ setter, which in Thrift's C++
 * code also marks an optional field as set. List sizes and nesting depth come from arguments.
 * Several samples also carry empty strings, default-constructed elements or extreme numbers, so
 * code that reads them meets these edge cases.
 */
#include "testsupport/toolkit/paramsamples.h"

#include <string>

namespace vxtest {

using namespace nimbar::thrift;

VxParamRange sampleParamRange()
{
    VxParamRange range;
    // The increment 1e-20 is far smaller than the span of 1.6, and smaller than three decimal
    // places can show.
    range.__set_minimum(-1.5);
    range.__set_maximum(0.1);
    range.__set_increment(1e-20);
    range.__set_numDecimalPlaces(3);
    return range;
}

// Every field follows from `index`. For example, index 4 gives id "choice4", visible true (even
// index) and guidance 1 (4 % 3); guidance cycles through the values 0, 1 and 2.
VxParamChoice sampleParamChoice(int index)
{
    VxParamChoice choice;
    choice.__set_id("choice" + std::to_string(index));
    choice.__set_displayName("Choice \xc3\xa4 " + std::to_string(index));
    choice.__set_visible(index % 2 == 0);
    choice.__set_guidance(static_cast<VxChoiceGuidance::type>(index % 3));
    return choice;
}

VxCustomToolInfo sampleCustomToolInfo()
{
    VxCustomToolInfo tool;
    tool.__set_path("/opt/tools/editor");
    tool.__set_modal(true);
    // One argument contains a space and one is empty.
    tool.__set_cmdArgs({"--open", "a file.txt", ""});
    return tool;
}

VxParam sampleParam(int choices)
{
    VxParam param;
    param.__set_id("param.id");
    param.__set_displayName("Clock divider");
    param.__set_group("Clocks");
    // The description holds double quotes and a newline.
    param.__set_desc("Divides the \"main\" clock;\nsecond line");
    // The value names choice0 and choice1, joined by ';'. These two entries are in the list only
    // when `choices` is at least 2.
    param.__set_value("choice0;choice1");
    param.__set_visible(true);
    param.__set_editable(true);
    param.__set_inSummary(false);
    param.__set_type(VxParamType::SIGNAL);
    param.__set_range(sampleParamRange());
    std::vector<VxParamChoice> list;
    for (int i = 0; i < choices; ++i)
        list.push_back(sampleParamChoice(i));
    param.__set_choices(list);
    param.__set_customTool(sampleCustomToolInfo());
    param.__set_multiSelect(true);
    param.__set_emptyAllowed(false);
    param.__set_linkText("Read more");
    return param;
}

VxRangeConstraint sampleRangeConstraint()
{
    VxRangeConstraint range;
    range.__set_minimum(2.0);
    // The maximum lies close to the largest finite double.
    range.__set_maximum(1e300);
    return range;
}

VxConstraint sampleConstraint()
{
    VxConstraint constraint;
    constraint.__set_paramName("divider");
    constraint.__set_targetLocationId("loc/1");
    constraint.__set_failureMessage("Out of range");
    constraint.__set_type(VxConstraintType::RANGE);
    constraint.__set_constraintRange(sampleRangeConstraint());
    // An enum list is set as well, although the type is RANGE, so both constraint fields are
    // filled.
    constraint.__set_constraintEnum({"a", "b"});
    return constraint;
}

VxPersonalityTemplate samplePersonalityTemplate()
{
    VxPersonalityTemplate data;
    data.__set_id("tmpl");
    data.__set_displayName("Template");
    data.__set_version("2.1");
    return data;
}

VxPersonality samplePersonality(int parameters, int choices)
{
    VxPersonality personality;
    personality.__set_id("personality");
    personality.__set_locationId("loc/2");
    personality.__set_templateData(samplePersonalityTemplate());
    std::vector<VxParam> list;
    for (int i = 0; i < parameters; ++i) {
        list.push_back(sampleParam(choices));
        // Each copy replaces the id "param.id" with its position. For example, `parameters` = 3
        // gives param0, param1 and param2, all with the same choices.
        list.back().__set_id("param" + std::to_string(i));
    }
    personality.__set_parameters(list);
    personality.__set_defaultName("default");
    personality.__set_identifierName("ident");
    personality.__set_lockReason("locked by tool");
    // Marked as set, but with an empty text.
    personality.__set_disableCodeGenReason("");
    return personality;
}

VxErr sampleErr()
{
    VxErr err;
    err.__set_success(false);
    err.__set_message("File locked");
    err.__set_type(VxErrType::FILE_LOCKED);
    return err;
}

VxPersonalityResult samplePersonalityResult()
{
    VxPersonalityResult result;
    result.__set_error(sampleErr());
    // Uses samplePersonality's default sizes.
    result.__set_personality(samplePersonality());
    return result;
}

VxPersonalityUpdateItem samplePersonalityUpdateItem()
{
    VxPersonalityUpdateItem item;
    item.__set_displayName("Item");
    item.__set_message("Updated");
    item.__set_status(VxUpdateStatus::PARTIAL);
    return item;
}

VxPersonalityUpdateReport samplePersonalityUpdateReport()
{
    VxPersonalityUpdateReport report;
    // The second item is default-constructed.
    report.__set_items({samplePersonalityUpdateItem(), VxPersonalityUpdateItem()});
    return report;
}

VxHwResourceCategory sampleHwResourceCategory()
{
    VxHwResourceCategory category;
    category.__set_displayName("Pins");
    category.__set_diagramType("pinout");
    category.__set_purpose(VxHwResourcePurpose::ROUTING);
    return category;
}

// Builds a chain that is `depth` levels deep. Depth 3 gives location3 with children location2 and
// an empty default location, and location2 has the single child location1. A depth of 1 or less
// leaves the children unset.
VxLocationInfo sampleLocationInfo(int depth)
{
    VxLocationInfo location;
    location.__set_id("location" + std::to_string(depth));
    location.__set_displayName("Location");
    location.__set_displayPath("a/b");
    location.__set_category(sampleHwResourceCategory());
    if (depth > 1) {
        std::vector<VxLocationInfo> children {sampleLocationInfo(depth - 1)};
        if (depth == 3)
            children.push_back(VxLocationInfo());
        location.__set_children(children);
    }
    return location;
}

VxDcDevice sampleDcDevice()
{
    VxDcDevice device;
    device.__set_mpn("ORL64-100");
    device.__set_id("dev");
    device.__set_displayName("Device");
    device.__set_category("MCU");
    device.__set_isModule(true);
    return device;
}

VxDeviceResult sampleDeviceResult()
{
    VxDeviceResult result;
    // The map holds one entry with an empty key and one with an empty value.
    result.__set_migrationMap({{"old", "new"}, {"", "empty key"}, {"b", ""}});
    result.__set_err(sampleErr());
    return result;
}

VxRouteResources sampleRouteResources()
{
    VxRouteResources resources;
    resources.__set_switches({"s1", "s2"});
    resources.__set_wires({"w1"});
    return resources;
}

VxDynamicSwitchInfo sampleDynamicSwitchInfo()
{
    VxDynamicSwitchInfo info;
    info.__set_switchAlias("alias");
    info.__set_id("sw");
    return info;
}

VxDynamicSwitchGroupInfo sampleDynamicSwitchGroupInfo()
{
    VxDynamicSwitchGroupInfo group;
    group.__set_groupAlias("group");
    // The second switch is default-constructed.
    group.__set_switches({sampleDynamicSwitchInfo(), VxDynamicSwitchInfo()});
    return group;
}

VxRoute sampleRoute()
{
    VxRoute route;
    route.__set_id("route");
    route.__set_displayName("Route");
    route.__set_routeAlias("r");
    route.__set_terminals({"t1", "t2"});
    route.__set_locked(sampleRouteResources());
    // Marked as set, but empty, next to the filled locked resources.
    route.__set_unlocked(VxRouteResources());
    route.__set_lockedDynamicSwitches({sampleDynamicSwitchGroupInfo()});
    route.__set_reserved(true);
    route.__set_reservedReason("kept");
    return route;
}

VxRouteUpdate sampleRouteUpdate()
{
    VxRouteUpdate update;
    update.__set_id("route");
    update.__set_routeAlias("r2");
    update.__set_locked(sampleRouteResources());
    update.__set_lockedDynamicSwitches({sampleDynamicSwitchGroupInfo()});
    return update;
}

VxRouteResult sampleRouteResult()
{
    VxRouteResult result;
    // The second route is default-constructed.
    result.__set_routes({sampleRoute(), VxRoute()});
    result.__set_error(sampleErr());
    return result;
}

VxFixup sampleFixup()
{
    VxFixup fixup;
    fixup.__set_action(VxFixupAction::SET_ALIAS);
    // The fixup data is keyed by enum values.
    fixup.__set_fixupData({{VxFixupDataKey::PARAM_ID, "p"}, {VxFixupDataKey::LOCATION, "x"}});
    fixup.__set_description("Set the alias");
    return fixup;
}

VxNotice sampleNotice()
{
    VxNotice notice;
    notice.__set_ownerPath({"a", "b"});
    notice.__set_severity(VxNoticeSeverity::WARNING);
    notice.__set_message("Check this");
    notice.__set_fixups({sampleFixup()});
    notice.__set_isRootCause(true);
    notice.__set_ownerPathDisplay("a > b");
    return notice;
}

VxFileProperties sampleFileProperties()
{
    VxFileProperties properties;
    properties.__set_NeedInfoForLastSavedWith(true);
    properties.__set_InfoForLastSavedWithMsg("info");
    properties.__set_NeedWarningFormatChangeOnSave(true);
    properties.__set_WarningFormatChangeOnSaveMsg("warning");
    return properties;
}

VxLink sampleLink()
{
    VxLink link;
    link.__set_display("Docs");
    // The url carries a query part with '?' and '='.
    link.__set_url("https://docs.example/a?b=c");
    return link;
}

VxTypedValue sampleTypedValue()
{
    VxTypedValue value;
    // Both the value and its type are plain strings.
    value.__set_value("42");
    value.__set_type("int");
    return value;
}

} // namespace vxtest
