// Small setters of a model record used by the runtime and the script.
#pragma once

#include "runtime/model3/model3.h"

bool Model3_SetLighting(Model3& model, std::uint8_t on);

// Stores the drawing type and asks for the drawing data to be rebuilt by the next frame update.
// While toon shading is on (the caller says so), types 3 and 4 are drawn as type 2.
bool Model3_SetVBType(Model3& model, std::int32_t type, bool toon);
