// Modal popups of the Qt view: message, confirm, prompt, file selection and
// the pop-up waveform graph.
#pragma once

#include "platform/uil/uil_view.h"

class QWidget;

namespace uilqt {

UilPopupAnswer RunPopup(const UilPopupRequest &request, QWidget *parent);

}  // namespace uilqt
