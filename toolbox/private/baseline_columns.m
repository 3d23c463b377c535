function columns = baseline_columns(model)
% BASELINE_COLUMNS  What the lag baselines of qualitative_validate read for
% MODEL: lags, the rows before the output that the candidate mask spans;
% lagged, the columns it reads there (ascending); same, the columns the
% model's mask reads at the time of the output (ascending); others, the
% columns other than the outputs whose own equations forecast them for many
% steps (those of lagged and same, ascending).
n = numel(model.names);
lags = size(model.candidates, 1) - 1;
columns.lags = lags;
columns.lagged = find(any(model.candidates(1:lags, :) < 0, 1));
layout = model.layout;
columns.same = find(column_mask(layout.in_col(layout.in_row == layout.depth), n));
others = column_mask([columns.lagged, columns.same], n);
others(model.output) = false;
columns.others = find(others);
end

function mask = column_mask(columns, n)
mask = false(1, n);
mask(columns) = true;
end
