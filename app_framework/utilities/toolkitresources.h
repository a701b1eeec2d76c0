#pragma once

// Registers the toolkit's compiled-in resource bundle (images, header
// template, schemas) and answers 1. Works from the static toolkit library,
// where Qt's automatic registration would be dropped by the linker.
int initToolkitResourceData();
// Unregisters it again; answers 1.
int cleanupToolkitResourceData();
