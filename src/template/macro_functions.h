// The standard function macros (@Pad ... @JustExtension) and the clock and
// line-break text macros that every macro table starts with.
#pragma once

namespace torv {

class tEnv;  // platform/env.h

class tMacroTable;

// Registers the fourteen standard functions in their fixed order.
void RegisterMacroFunctions(tMacroTable& Table);
// Defines @cSec ... @cTimeStr from the local clock (read once) and @SymbCR, @SymbLF.
void DefineClockMacros(tEnv& Env, tMacroTable& Table);

}  // namespace torv
