#pragma once

class QDateTimeEdit;

// A click into a date or time picker selects the whole section under the
// pointer (hour, minute, day, ...), so that the digits typed next replace it:
// "0" then "9" gives 09. Left as it is, the click only puts the caret inside the
// section, where a typed digit makes three and is refused.
void SelectSectionOnClick(QDateTimeEdit* edit);
