// Parameter records and the results of configuration operations, exchanged
// with the environment's configuration tools. Field ids and wire types are
// what binds a peer: change neither. No field is required; optional fields
// are written only when their setter (or a read) marked them.

namespace cpp nimbar.thrift

enum VxHwResourcePurpose {
  NONE = 0,
  ROUTING = 1
}

enum VxChoiceGuidance {
  PREFERRED = 0,
  VALID = 1,
  CONSTRAINED = 2
}

enum VxErrType {
  UNSPECIFIED = 0,
  FILE_LOCKED = 1,
  INVALID_DESIGN_FILE = 2,
  ANOTHER_FILE_OPEN = 3
}

enum VxFixupAction {
  ENABLE_BLOCK = 0,
  DISABLE_BLOCK = 1,
  PARAMETER_VALUE = 2,
  SET_DEVICES = 3,
  SET_ALIAS = 4
}

enum VxFixupDataKey {
  LOCATION = 0,
  LOCATION_DISPLAY_NAME = 1,
  PARAM_ID = 2,
  PARAM_VALUE = 3,
  PARAM_DISPLAY_NAME = 4,
  TEMPLATE_ID = 5,
  DEVICE_ID = 6,
  DEVICES = 7,
  ALIAS_VALUE = 8
}

enum VxEnableState {
  ENABLED = 0,
  DISABLED = 1,
  CONTENTS = 2
}

enum VxNoticeSeverity {
  ERROR = 0,
  WARNING = 1,
  INFO = 2
}

enum VxUpdateStatus {
  PREVIEW = 0,
  NOT_SUPPORTED = 1,
  NO_CHANGE_REQUIRED = 2,
  FAILED = 3,
  PARTIAL = 4,
  COMPLETE = 5
}

enum VxParamType {
  BOOLEAN = 0,
  NUMERIC = 1,
  CHOICE = 2,
  SIGNAL = 3,
  MUX = 4,
  CUSTOM_TOOL = 5,
  STRING = 6,
  DOC = 7,
  BLOCK = 8,
  IMAGE = 9
}

enum VxConstraintType {
  UNRESTRICTED = 0,
  RANGE = 1,
  CHOICE = 2
}

// Parameters.

struct VxParamRange {
  1: double minimum,
  2: double maximum,
  3: double increment,
  4: i32 numDecimalPlaces
}

struct VxParamChoice {
  1: string id,
  2: string displayName,
  3: bool visible,
  4: optional VxChoiceGuidance guidance
}

struct VxCustomToolInfo {
  1: string path,
  2: bool modal,
  3: list<string> cmdArgs
}

struct VxParam {
  1: string id,
  2: string displayName,
  3: string group,
  4: string desc,
  5: string value,
  6: bool visible,
  7: bool editable,
  8: bool inSummary,
  9: VxParamType type,
  10: optional VxParamRange range,
  11: list<VxParamChoice> choices,
  12: optional VxCustomToolInfo customTool,
  13: optional bool multiSelect,
  14: optional bool emptyAllowed,
  15: optional string linkText
}

// Constraints.

struct VxRangeConstraint {
  1: double minimum,
  2: double maximum
}

struct VxConstraint {
  1: string paramName,
  2: string targetLocationId,
  3: string failureMessage,
  4: VxConstraintType type,
  5: optional VxRangeConstraint constraintRange,
  6: list<string> constraintEnum
}

// Personalities.

struct VxPersonalityTemplate {
  1: string id,
  2: string displayName,
  3: string version
}

struct VxPersonality {
  1: string id,
  2: string locationId,
  3: VxPersonalityTemplate templateData,
  4: list<VxParam> parameters,
  5: string defaultName,
  6: string identifierName,
  7: string lockReason,
  8: string disableCodeGenReason
}

struct VxErr {
  1: bool success,
  2: string message,
  3: VxErrType type
}

struct VxPersonalityResult {
  1: VxErr error,
  2: optional VxPersonality personality
}

struct VxPersonalityUpdateItem {
  1: string displayName,
  2: string message,
  3: VxUpdateStatus status
}

struct VxPersonalityUpdateReport {
  1: list<VxPersonalityUpdateItem> items
}

// Locations and devices.

struct VxHwResourceCategory {
  1: string displayName,
  2: optional string diagramType,
  3: VxHwResourcePurpose purpose
}

struct VxLocationInfo {
  1: string id,
  2: string displayName,
  3: list<VxLocationInfo> children,
  4: string displayPath,
  5: VxHwResourceCategory category
}

struct VxDcDevice {
  1: string mpn,
  2: string id,
  3: string displayName,
  4: string category,
  5: bool isModule
}

struct VxDeviceResult {
  1: map<string, string> migrationMap,
  2: VxErr err
}

// Routes.

struct VxRouteResources {
  1: list<string> switches,
  2: list<string> wires
}

struct VxDynamicSwitchInfo {
  1: string switchAlias,
  2: string id
}

struct VxDynamicSwitchGroupInfo {
  1: string groupAlias,
  2: list<VxDynamicSwitchInfo> switches
}

struct VxRoute {
  1: string id,
  2: string displayName,
  3: string routeAlias,
  4: list<string> terminals,
  5: VxRouteResources locked,
  6: VxRouteResources unlocked,
  7: list<VxDynamicSwitchGroupInfo> lockedDynamicSwitches,
  8: bool reserved,
  9: string reservedReason
}

struct VxRouteUpdate {
  1: string id,
  2: optional string routeAlias,
  3: optional VxRouteResources locked,
  4: optional list<VxDynamicSwitchGroupInfo> lockedDynamicSwitches
}

struct VxRouteResult {
  1: list<VxRoute> routes,
  2: VxErr error
}

// Notices, fixups and errors.

struct VxFixup {
  1: VxFixupAction action,
  2: map<VxFixupDataKey, string> fixupData,
  3: string description
}

struct VxNotice {
  1: list<string> ownerPath,
  2: VxNoticeSeverity severity,
  3: string message,
  4: list<VxFixup> fixups,
  5: bool isRootCause,
  6: string ownerPathDisplay
}

// Other records.

struct VxFileProperties {
  1: bool NeedInfoForLastSavedWith,
  2: string InfoForLastSavedWithMsg,
  3: bool NeedWarningFormatChangeOnSave,
  4: string WarningFormatChangeOnSaveMsg
}

struct VxLink {
  1: string display,
  2: string url
}

struct VxTypedValue {
  1: string value,
  2: string type
}
