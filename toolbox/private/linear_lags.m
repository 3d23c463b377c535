function lags = linear_lags(model)
% The most rows back that the linear part of MODEL reads (0: none).
lags = 0;
if isfield(model, 'linear')
  for o = 1:numel(model.linear)
    lags = max([lags, model.linear(o).lag]);
  end
end
end
