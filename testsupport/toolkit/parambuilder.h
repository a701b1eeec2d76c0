#pragma once

// Parameters and choices for the parameter view's tests and benchmark, with
// the fields a case names and defaults for the rest (visible, editable).
//
//   VxParam p = vxtest::param("P1", "First", VxParamType::STRING, "x", "A");
//   p.choices = {vxtest::choice("a", "Alpha", VxChoiceGuidance::PREFERRED)};

#include "xml_documents/params/vxparam.h"

#include <string>

namespace vxtest {

inline nimbar::thrift::VxParamChoice choice(const std::string& id, const std::string& name, int guidance = -1,
                                            bool visible = true)
{
    nimbar::thrift::VxParamChoice c;
    c.id = id;
    c.displayName = name;
    c.visible = visible;
    if (guidance >= 0)
        c.__set_guidance(nimbar::thrift::VxChoiceGuidance::type(guidance));
    return c;
}

inline nimbar::thrift::VxParam param(const std::string& id, const std::string& name,
                                     nimbar::thrift::VxParamType::type type, const std::string& value = std::string(),
                                     const std::string& group = std::string(), bool editable = true)
{
    nimbar::thrift::VxParam p;
    p.id = id;
    p.displayName = name;
    p.type = type;
    p.value = value;
    p.group = group;
    p.visible = true;
    p.editable = editable;
    return p;
}

inline nimbar::thrift::VxParamRange range(double minimum, double maximum, double increment, int decimals)
{
    nimbar::thrift::VxParamRange r;
    r.minimum = minimum;
    r.maximum = maximum;
    r.increment = increment;
    r.numDecimalPlaces = decimals;
    return r;
}

} // namespace vxtest
