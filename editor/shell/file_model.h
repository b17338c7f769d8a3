// The current 3D model of the kind and the commands that replace and save it: the common model
// import of every format, and the ZVP save.
//
// Does: load a new model into a new ID first and release the old one only when the new one has
// loaded, so a failed open keeps the document; save the current model as ZVP after the chooser.
// Does not: read or write the formats (the runtime's loader and writers do).
#pragma once

#include <string>

#include "editor/shell/current.h"  // GetCurrentModelIndex, Shell_CurrentModel3

// Opens a model file (the current folder is the one the chooser left; an absolute path is
// opened as it stands) into the current kind's document. "" does nothing.
void File_ImportModel(const std::string& name);
// The 40024 save: "保存するデータがありません。" without a model; else the chooser proposes the
// model's file name with the extension ZVP (or "新規.ZVP") and the model is written.
void File_SaveModel3();
// The name the save proposes for a model file name ("" for a model never named).
std::string File_ProposedModelName(const std::string& fileName);
