// View > Display: the label on the screen, read-only.
#pragma once

void label_display();
