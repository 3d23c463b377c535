function hint = range_hint(model, columns)
% RANGE_HINT  The advice that follows a warning of values outside the
% landmarks of the columns COLUMNS of MODEL: differences for a column whose
% training values trend (a straight line explains at least half of their
% variance) and are not modelled by their differences already; for a
% column modelled by its differences, that its increments left their
% training range. Empty when neither holds, or MODEL holds no training
% values.
hint = '';
if ~isfield(model, 'X') || isempty(columns)
  return;
end
trending = {};
increments = {};
for c = columns(:)'
  if model.differences(c)
    increments{end + 1} = model.names{c}; %#ok<AGROW>
  elseif trends(model.X(:, c))
    trending{end + 1} = model.names{c}; %#ok<AGROW>
  end
end
if ~isempty(trending)
  hint = sprintf(['; %s trend%s in the training rows and %s better modelled by differences (qualitative_fit ' ...
                  'option "differences")'], strjoin(trending, ', '), repmat('s', 1, numel(trending) == 1), ...
                 plural_verb(numel(trending)));
end
if ~isempty(increments)
  hint = [hint, sprintf(['; the increments of %s, which are modelled already, lie outside those of the ' ...
                         'training rows'], strjoin(increments, ', '))];
end
end

function yes = trends(x)
% Whether a straight line in time explains at least half of the variance of X.
t = find(~isnan(x));
yes = false;
if numel(t) < 3
  return;
end
values = x(t);
residual = values - [ones(numel(t), 1), t] * ([ones(numel(t), 1), t] \ values);
total = sum((values - mean(values)) .^ 2);
yes = total > 0 && sum(residual .^ 2) <= 0.5 * total;
end

function verb = plural_verb(count)
verb = 'is';
if count > 1
  verb = 'are';
end
end
