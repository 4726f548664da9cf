// Whether the controls of the component pack draw with the style's themed look (on by default) or their classic
// look; the controls read it when they are made.
#pragma once

bool DvkThemesActive();
void DvkSetThemesActive(bool aActive);
