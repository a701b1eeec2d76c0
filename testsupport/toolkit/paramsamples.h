#pragma once

// One filled record of every parameter record type (every field set, optional
// ones through their setters), for round trips, fuzz seeds and benchmarks.

#include "xml_documents/params/vxparam.h"

namespace vxtest {

nimbar::thrift::VxParamRange sampleParamRange();
nimbar::thrift::VxParamChoice sampleParamChoice(int index = 0);
nimbar::thrift::VxCustomToolInfo sampleCustomToolInfo();
nimbar::thrift::VxParam sampleParam(int choices = 3);
nimbar::thrift::VxRangeConstraint sampleRangeConstraint();
nimbar::thrift::VxConstraint sampleConstraint();
nimbar::thrift::VxPersonalityTemplate samplePersonalityTemplate();
// A personality of `parameters` parameters with `choices` choices each.
nimbar::thrift::VxPersonality samplePersonality(int parameters = 2, int choices = 3);
nimbar::thrift::VxErr sampleErr();
nimbar::thrift::VxPersonalityResult samplePersonalityResult();
nimbar::thrift::VxPersonalityUpdateItem samplePersonalityUpdateItem();
nimbar::thrift::VxPersonalityUpdateReport samplePersonalityUpdateReport();
nimbar::thrift::VxHwResourceCategory sampleHwResourceCategory();
// A tree of locations `depth` levels deep, two children at the top.
nimbar::thrift::VxLocationInfo sampleLocationInfo(int depth = 3);
nimbar::thrift::VxDcDevice sampleDcDevice();
nimbar::thrift::VxDeviceResult sampleDeviceResult();
nimbar::thrift::VxRouteResources sampleRouteResources();
nimbar::thrift::VxDynamicSwitchInfo sampleDynamicSwitchInfo();
nimbar::thrift::VxDynamicSwitchGroupInfo sampleDynamicSwitchGroupInfo();
nimbar::thrift::VxRoute sampleRoute();
nimbar::thrift::VxRouteUpdate sampleRouteUpdate();
nimbar::thrift::VxRouteResult sampleRouteResult();
nimbar::thrift::VxFixup sampleFixup();
nimbar::thrift::VxNotice sampleNotice();
nimbar::thrift::VxFileProperties sampleFileProperties();
nimbar::thrift::VxLink sampleLink();
nimbar::thrift::VxTypedValue sampleTypedValue();

} // namespace vxtest
