/*
 * Declares the start-up title screen, which returns once it is over.
 */
#pragma once

void title_screen();
